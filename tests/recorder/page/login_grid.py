"""The recorder's page in headless Chromium, as a phone user meets it.

Run by RecorderWebTest with: URL PIN USER PASSWORD PLAYING-KEYS KEY:SMALL:FULL PICTURES VIEWS...
(keys separated by commas; see below for KEY:SMALL:FULL and PICTURES). The certificate is trusted only
through its public-key pin. Prints one line per check and exits 1 at the first that fails.
"""
import http.client
import shutil
import ssl
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

url, pin, user, password = sys.argv[1:5]
playing = sys.argv[5].split(",")
# KEY:SMALL:FULL: the view's picture width in a small tile (its second stream) and filling the
# screen (its main stream).
streams_key, small_width, full_width = sys.argv[6].split(":")
# KEY:WIDTH:HEIGHT:FULL-WIDTH:FULL-HEIGHT, comma-separated: views shown as JPEG pictures of that
# size, whose snapshot has the full size; "-" for none.
pictures = [p.split(":") for p in sys.argv[7].split(",") if p != "-"]
views = sys.argv[8:]


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what, flush=True)
    if not ok:
        sys.exit(1)


def wait_for(condition, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if condition():
                return True
        except Exception:  # the page may be between states
            pass
        time.sleep(0.1)
    return False


# Chromium takes the pin list only with a profile folder of its own.
profile = tempfile.mkdtemp(prefix="vistrelon-chromium-")
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=390,844", "--ignore-certificate-errors-spki-list=" + pin,
                 "--no-first-run", "--no-default-browser-check", "--user-data-dir=" + profile):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get(url)
    login = driver.find_element(By.ID, "login")
    check(wait_for(lambda: login.is_displayed()), "the login form shows first")

    def log_in(secret):
        driver.find_element(By.ID, "login-user").clear()
        driver.find_element(By.ID, "login-user").send_keys(user)
        driver.find_element(By.ID, "login-password").send_keys(secret)
        driver.find_element(By.ID, "login-button").click()

    log_in("not the password")
    error = driver.find_element(By.ID, "login-error")
    check(wait_for(lambda: error.text == "Wrong name or password."), "a wrong password says so")
    check(not driver.find_elements(By.CSS_SELECTOR, ".tile"), "and shows no camera")

    log_in(password)
    cameras = driver.find_element(By.ID, "cameras")
    check(wait_for(lambda: cameras.is_displayed() and not login.is_displayed()),
          "the right password shows the cameras in place of the login")
    check(wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".tile")) == len(views)),
          "one tile per enabled view")
    names = [e.text for e in driver.find_elements(By.CSS_SELECTOR, ".tile .name")]
    check(sorted(names) == sorted(views), "the tiles are named after the views: %s" % names)
    states = [e.text for e in driver.find_elements(By.CSS_SELECTOR, ".tile .state")]
    check(all(states), "each tile says its state: %s" % states)

    # The cameras play (the recorded one from the recorder's own frames, one not recorded over
    # a connection opened for the viewer): a picture with a size, time going on, a second behind
    # at most.
    for key in playing:
        video = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s'] video" % key)
        check(wait_for(lambda: driver.execute_script("return arguments[0].videoWidth", video) > 0),
              "the picture of %s shows" % key)
        first = driver.execute_script("return arguments[0].currentTime", video)
        check(wait_for(lambda: driver.execute_script("return arguments[0].currentTime", video) >
                       first + 1.0), "and plays on")
        info = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s'] .info" % key)
        check(wait_for(lambda: "s behind" in info.text), "its strip says how far behind: " +
              info.text)
        behind = float(info.text.split(" s behind")[0].split()[-1])
        check(behind < 1.5, "close to the camera: %.1f s" % behind)

    # Cameras the browser cannot play: pictures one after the other, each blob let go when the
    # next replaces it, the strip saying the size and the pace; a tile filling the screen offers
    # the camera's snapshot at full size.
    def image_of(key):
        return driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s'] img" % key)

    for key, width, height, full_w, full_h in pictures:
        check(wait_for(lambda: driver.execute_script("return arguments[0].naturalWidth",
                                                     image_of(key)) == int(width)),
              "the pictures of %s show, %s wide" % (key, width))
        check(not driver.find_elements(By.CSS_SELECTOR, ".tile[data-key='%s'] video" % key),
              "in place of a video")
        first = image_of(key).get_attribute("src")
        check(first.startswith("blob:") and
              wait_for(lambda: image_of(key).get_attribute("src") != first),
              "and follow each other")
        revoked = driver.execute_async_script(
            "fetch(arguments[0]).then(() => arguments[1](false), () => arguments[1](true))",
            first)
        check(revoked, "the picture before was let go")
        info = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s'] .info" % key)
        time.sleep(3)
        check("%s×%s" % (width, height) in info.text and " fps" in info.text,
              "its strip says the size and the pace: " + info.text)
        rate = float(info.text.split(" fps")[0].split()[-1])
        check(2 <= rate <= 5.5, "at most 5 pictures a second: %.1f" % rate)
        tile = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s']" % key)
        snapshot = tile.find_element(By.CSS_SELECTOR, ".snapshot")
        check(not snapshot.is_displayed(), "a small tile has no Snapshot button")
        tile.click()
        check(wait_for(lambda: snapshot.is_displayed() and snapshot.text == "Snapshot"),
              "a tile filling the screen has one")
        status, kind, w, h = driver.execute_async_script(
            "const done = arguments[1];"
            "fetch(arguments[0]).then(async (r) => {"
            "  const kind = r.headers.get('Content-Type');"
            "  const bitmap = await createImageBitmap(await r.blob());"
            "  done([r.status, kind, bitmap.width, bitmap.height]);"
            "}).catch((e) => done([0, String(e), 0, 0]))",
            snapshot.get_attribute("href"))
        check(status == 200 and kind == "image/jpeg" and (w, h) == (int(full_w), int(full_h)),
              "the snapshot is the camera's picture at full size: %s %s %dx%d" %
              (status, kind, w, h))
        snapshot.click()
        check(wait_for(lambda: len(driver.window_handles) == 2), "the button opens it")
        main = driver.current_window_handle
        driver.switch_to.window([h for h in driver.window_handles if h != main][0])
        check(wait_for(lambda: driver.execute_script(
            "const i = document.querySelector('img'); return i && i.naturalWidth") ==
            int(full_w)), "showing the picture")
        driver.close()
        driver.switch_to.window(main)
        check("full" in tile.get_attribute("class"), "and the tile stays full")
        tile.click()

    lefts = {e.rect["x"] for e in driver.find_elements(By.CSS_SELECTOR, ".tile")}
    check(len(lefts) == 1, "a phone held upright gets one column")
    driver.set_window_size(1280, 900)
    check(wait_for(lambda: len({e.rect["x"] for e in
                                driver.find_elements(By.CSS_SELECTOR, ".tile")}) == len(views)),
          "a wider window puts the tiles side by side")
    driver.set_window_size(390, 844)

    def width_of(key):
        video = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s'] video" % key)
        return driver.execute_script("return arguments[0].videoWidth", video)

    check(wait_for(lambda: width_of(streams_key) == int(small_width)),
          "a small tile shows the second stream (%s wide)" % small_width)
    tile = driver.find_element(By.CSS_SELECTOR, ".tile[data-key='%s']" % streams_key)
    tile.click()
    check(wait_for(lambda: width_of(streams_key) == int(full_width)),
          "the tile filling the screen shows the main stream (%s wide)" % full_width)
    width, height = driver.execute_script(
        "return [document.documentElement.clientWidth, document.documentElement.clientHeight]")
    check(wait_for(lambda: "full" in tile.get_attribute("class") and
                   tile.rect["width"] >= width and tile.rect["height"] >= height),
          "a tap fills the screen with the tile")
    tile.click()

    cookie = driver.get_cookie("__Host-vistrelon")
    check(cookie is not None and cookie.get("httpOnly") and cookie.get("secure"),
          "the session cookie is HttpOnly and Secure")
    driver.find_element(By.ID, "logout").click()
    check(wait_for(lambda: login.is_displayed() and not cameras.is_displayed()),
          "Log Out shows the login form in place of the cameras")
    check(driver.get_cookie("__Host-vistrelon") is None, "and the browser forgot the cookie")

    # The cookie taken before the logout gets nothing now.
    host = url.split("//")[1].split("/")[0]
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    connection = http.client.HTTPSConnection(host, context=context, timeout=10)
    connection.request("GET", "/api/views",
                       headers={"Cookie": "__Host-vistrelon=" + cookie["value"]})
    check(connection.getresponse().status == 401, "the old cookie gets 401 after Log Out")
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
