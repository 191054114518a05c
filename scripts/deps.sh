#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need. Safe to run again:
# it asks apt only for what is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  # clang with libFuzzer for the fuzz targets that CI runs.
  clang libclang-rt-14-dev
  libcurl4-openssl-dev libjpeg62-turbo-dev libsqlite3-dev
  # libpq for the PostgreSQL database backend; the server (15) for the tests that start their own.
  libpq-dev postgresql
  # SOAP answers of ONVIF cameras (XML), and SHA-1/base64 of their login digest.
  libpugixml-dev libssl-dev
  # The web users' password hashes (argon2id) and their tokens.
  libsodium-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  # H.264 encoding for clip export (libavcodec reaches it by name, so it is listed here).
  libx264-164
  libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev libturbojpeg0-dev
  ffmpeg xvfb xauth x11-apps imagemagick poppler-utils xdg-utils
  fonts-dejavu-core
  # The recorder's web server: Boost.Beast over Asio with OpenSSL; password hashes (argon2id).
  libboost1.81-dev libsodium-dev
  # The web page's tests: headless Chromium driven through WebDriver.
  chromium chromium-driver python3-selenium
  # `ip`: the multicast discovery tests make network namespaces joined by a virtual Ethernet pair.
  iproute2
  # A window manager and input for looking at the windows under Xvfb as a person would.
  openbox xdotool x11-utils
  # The Debian package: its library dependencies (dpkg-shlibdeps), its checks, and the
  # service unit's check (systemd-analyze; no systemd runs).
  dpkg-dev fakeroot lintian systemd man-db
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
