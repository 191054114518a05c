/*
 * Finds ONVIF cameras and adds a chosen one as a camera view. A WS-Discovery probe, with the typed
 * address as an extra unicast target, and the later read of one device each run on a std::async
 * worker. A 50 ms timer polls both futures on the GUI thread: it fills the list, or finishes the
 * add, and stops once Busy() is false. Busy() keeps a second search or read from starting while
 * one is under way. An add checks for duplicates, asks for a login, reads the streams, validates
 * the record, then inserts it and refreshes the main window.
 */
#include "app/TformFindCameras.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/TformMain.h"
#include "app/TformViewParent.h"
#include "data/camera/CameraDb.h"
#include "data/camera/OnvifViewFields.h"
#include "data/engine/AdsDatabase.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "net/OnvifUrl.h"
#include "services/Language.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Each "%s" of the text in turn gets the next value; a value's own "%s" stays as it is.
std::string FillInAll(const std::string& text, const std::vector<std::string>& values) {
  // Each search resumes after the placeholder just filled, so inserted text is never rescanned.
  // For example, "%s on %s" with {"A", "B%s"} gives "A on B%s". Placeholders beyond the values
  // stay as "%s", and extra values are ignored.
  std::string out;
  std::size_t from = 0, next = 0;
  for (std::size_t at; next < values.size() && (at = text.find("%s", from)) != std::string::npos;
       from = at + 2)
    out += text.substr(from, at - from) + values[next++];
  return out + text.substr(from);
}

// Width then height, for example "1920x1080".
QString SizeText(const OnvifStream& s) {
  return QString("%1x%2").arg(s.width).arg(s.height);
}

}  // namespace

// Builds the list, address field, status line and buttons, and ends by calling Search() so
// discovery starts as soon as the dialog opens.
TformFindCameras::TformFindCameras(QWidget* parent) : QDialog(parent) {
  setObjectName("formFindCameras");
  setWindowTitle(TranslateQ("FIND_CAMERAS").remove("..."));
  resize(680, 360);
  auto* layout = new QVBoxLayout(this);
  lstCameras = new QTreeWidget(this);
  lstCameras->setObjectName("lstCameras");
  lstCameras->setRootIsDecorated(false);
  lstCameras->setHeaderLabels({TranslateQ("ONVIF_DEVICE_ADDRESS"), TranslateQ("ONVIF_CAMERA_NAME"),
                               TranslateQ("ONVIF_CAMERA_MAKER"), TranslateQ("CAMERA_MODEL"),
                               TranslateQ("FIND_CAMERAS_IN_LIST")});
  lstCameras->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(lstCameras);
  edtAddress = new QLineEdit(this);
  edtAddress->setObjectName("edtAddress");
  edtAddress->setPlaceholderText(TranslateQ("FIND_CAMERAS_ADDRESS"));
  layout->addWidget(edtAddress);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setWordWrap(true);
  layout->addWidget(lblStatus);
  auto* buttons = new QHBoxLayout;
  btnSearch = new QPushButton(TranslateQ("FIND_CAMERAS_SEARCH"), this);
  btnAdd = new QPushButton(TranslateQ("FIND_CAMERAS_ADD"), this);
  btnClose = new QPushButton(TranslateQ("FIND_CAMERAS_CLOSE"), this);
  buttons->addWidget(btnSearch);
  buttons->addStretch();
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { AskLoginAndAdd(); });
  // Search and Enter in the address field share Search(); Add and double-click share
  // AskLoginAndAdd(), so both paths get the same checks.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstCameras, &QTreeWidget::itemDoubleClicked, this, [this] { AskLoginAndAdd(); });
  connect(lstCameras, &QTreeWidget::currentItemChanged, this, [this] { SyncButtons(); });
  connect(edtAddress, &QLineEdit::returnPressed, this, [this] { Search(); });
  // Created stopped; Search and AddCamera start it, and Poll stops it.
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
  Search();
}

// A search or read under way ends within its own time limits; the window waits for it.
TformFindCameras::~TformFindCameras() = default;

QString TformFindCameras::StatusText() const {
  return lblStatus->text();
}

void TformFindCameras::Search() {
  // While busy, a second click or Enter is ignored rather than replacing the running future.
  if (Busy()) return;
  DiscoveryRequest request;
  const std::string address = Trim(S(edtAddress->text()));
  // An empty trimmed address adds no unicast target.
  if (!address.empty()) request.unicastTargets.push_back(address);
  lblStatus->setText(TranslateQ("FIND_CAMERAS_SEARCHING"));
  // The request is captured by value, so the worker owns its own copy.
  searching_ = std::async(std::launch::async, [request] {
    SearchResult r;
    r.ok = WsDiscovery::Probe(request, r.devices, r.errorText);
    return r;
  });
  poll_->start();
  SyncButtons();
}

void TformFindCameras::AskLoginAndAdd() {
  // The row indexes devices_, which Poll fills in the same order as the list items; no selection
  // gives -1.
  const int row = lstCameras->indexOfTopLevelItem(lstCameras->currentItem());
  if (row < 0 || Busy()) return;
  // A second view of the same camera only when the user means it.
  const DiscoveredDevice& device = devices_[static_cast<std::size_t>(row)];
  std::vector<TCameraViewRec> views;
  std::string error;
  // When the views cannot be read, the duplicate prompt is skipped and the add goes on.
  if (SelectAllCameraViews(views, error)) {
    const int known = ViewOfOnvifDevice(views, device.endpoint, device.address);
    if (known >= 0 &&
        DisplayPrompt(FillInAll(
            Translate("FIND_CAMERAS_ALREADY"),
            {device.address, views[static_cast<std::size_t>(known)].Description})) != mrOK)
      return;
  }
  // The user name and password, and nothing else.
  QDialog login(this);
  login.setObjectName("formOnvifLogin");
  login.setWindowTitle(TranslateQ("FIND_CAMERAS").remove("..."));
  // Every widget is parented to the local dialog and goes with it when this function returns.
  auto* form = new QFormLayout(&login);
  form->addRow(new QLabel(
      Q(FillIn(Translate("ONVIF_LOGIN"), devices_[static_cast<std::size_t>(row)].address))));
  auto* user = new QLineEdit(&login);
  user->setObjectName("edtUser");
  auto* password = new QLineEdit(&login);
  password->setObjectName("edtPassword");
  password->setEchoMode(QLineEdit::Password);
  form->addRow(TranslateQ("USERNAME"), user);
  form->addRow(TranslateQ("PASSWORD"), password);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &login);
  connect(box, &QDialogButtonBox::accepted, &login, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, &login, &QDialog::reject);
  form->addRow(box);
  // Cancel leaves nothing started and nothing stored.
  if (login.exec() != QDialog::Accepted) return;
  AddCamera(row, user->text(), password->text());
}

void TformFindCameras::AddCamera(int row, const QString& userName, const QString& password) {
  // Repeats the row and busy checks so a direct call with any row index stays in range.
  if (row < 0 || static_cast<std::size_t>(row) >= devices_.size() || Busy()) return;
  // The device, trimmed user name and untrimmed password are kept for FinishAdd; the worker gets
  // its own copies by capture.
  adding_ = devices_[static_cast<std::size_t>(row)];
  addingUser_ = Trim(S(userName));
  addingPassword_ = S(password);
  lblStatus->setText(TranslateQ("ONVIF_READING"));
  reading_ = std::async(std::launch::async,
                        [address = adding_.address, user = addingUser_, pw = addingPassword_] {
                          ReadResult r;
                          r.ok = r.setup.Read(address, user, pw, r.errorText);
                          return r;
                        });
  poll_->start();
  SyncButtons();
}

void TformFindCameras::Poll() {
  using namespace std::chrono_literals;
  // wait_for(0ms) tests without blocking the GUI; get() leaves the future invalid, so each result
  // is handled exactly once.
  if (searching_.valid() && searching_.wait_for(0ms) == std::future_status::ready) {
    SearchResult r = searching_.get();
    devices_ = std::move(r.devices);
    lstCameras->clear();
    // What is in the camera list already says so, by the view's description.
    std::vector<TCameraViewRec> views;
    std::string ignored;
    // A failed read only leaves the "in list" column empty.
    if (!SelectAllCameraViews(views, ignored)) views.clear();
    for (const auto& d : devices_) {
      const int known = ViewOfOnvifDevice(views, d.endpoint, d.address);
      lstCameras->addTopLevelItem(new QTreeWidgetItem(
          {Q(d.address), Q(d.name), Q(d.maker), Q(d.model),
           known < 0 ? QString() : Q(views[static_cast<std::size_t>(known)].Description)}));
    }
    // Selecting the first device makes Add usable at once.
    if (!devices_.empty()) lstCameras->setCurrentItem(lstCameras->topLevelItem(0));
    // An error text wins over the count even when some devices came back.
    if (!r.ok)
      lblStatus->setText(Q(r.errorText));
    else if (devices_.empty())
      lblStatus->setText(TranslateQ("FIND_CAMERAS_NONE"));
    else if (devices_.size() == 1)
      lblStatus->setText(TranslateQ("FIND_CAMERAS_FOUND_ONE"));
    else
      lblStatus->setText(
          Q(FillIn(Translate("FIND_CAMERAS_FOUND"), std::to_string(devices_.size()))));
  }
  if (reading_.valid() && reading_.wait_for(0ms) == std::future_status::ready)
    FinishAdd(reading_.get());
  // The timer stops only when neither the search nor the read is still running.
  if (!Busy()) poll_->stop();
  SyncButtons();
}

// Each failure below shows its message in the status line and returns before anything is inserted.
// The steps run in this order: streams, control characters, column widths, model key, then insert.
void TformFindCameras::FinishAdd(ReadResult result) {
  if (!result.ok) {
    lblStatus->setText(Q(result.errorText));
    return;
  }
  const auto& streams = result.setup.Streams();
  TCameraViewRec view;
  std::string error;
  OnvifUrl device;
  OnvifUrl::Split(adding_.address, device);
  const auto& info = result.setup.Information();
  // Manufacturer and model from the device's own information take precedence, and the discovery
  // values fill in when those are empty.
  view.Description = OnvifViewDescription(
      adding_.name, info.manufacturer.empty() ? adding_.maker : info.manufacturer,
      info.model.empty() ? adding_.model : info.model, device.host);
  view.UserName = addingUser_;
  view.Password = addingPassword_;
  view.Enabled = view.DisplayInView1 = view.StretchImage = kFlagOn;
  // Only viewer 1 shows the new camera; the other four are switched off.
  view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = kFlagOff;
  view.OnvifAddress = adding_.address;
  view.OnvifEndpoint = result.setup.Endpoint().empty() ? adding_.endpoint : result.setup.Endpoint();
  // The second stream URI is passed as empty when the device reports only one stream.
  if (!SetOnvifStreams(streams.Main().uri, streams.HasSecond() ? streams.Second().uri : "", view,
                       error)) {
    lblStatus->setText(Q(error));
    return;
  }
  std::string problem = ControlCharacterProblem(view);
  // Only the first problem is kept. For example, a 51-character value in a 50-wide column gives
  // "<name> is longer than 50 characters."
  for (const auto& column : kCameraViewColumns)
    if (problem.empty() && (view.*column.field).size() > column.width)
      problem = std::string(column.name) + " is longer than " + std::to_string(column.width) +
                " characters.";
  if (!problem.empty()) {
    lblStatus->setText(Q(problem));
    return;
  }
  // The new view is linked to the placeholder model's key through CameraGUID.
  if (!FindCameraModelKey(kPlaceholderModel, view.CameraGUID, error)) {
    lblStatus->setText(Q(error));
    return;
  }
  view.ViewGUID = ADS_NewGUID();
  if (!Exec_CA_VIEW_Ins_URL(view, error)) {
    lblStatus->setText(Q(error));
    return;
  }
  // Shown in viewer 1 at once, as a camera added in the record editor.
  MakeRoomForNewView(1);
  lblStatus->setText(Q(FillInAll(Translate("ONVIF_ADDED"),
                                 {view.Description, S(SizeText(streams.Main())),
                                  streams.HasSecond() ? S(SizeText(streams.Second()))
                                                      : Translate("ONVIF_NO_SECOND_STREAM")})));
  // Every listed device with the added address gets the new description in its "in list" column.
  for (std::size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].address == adding_.address)
      lstCameras->topLevelItem(static_cast<int>(i))->setText(4, Q(view.Description));
  // The main window's list is reloaded only when the main form is a TformMain.
  if (auto* main = qobject_cast<TformMain*>(MainForm())) main->DoDataRefreshNeeded();
}

void TformFindCameras::SyncButtons() {
  btnSearch->setEnabled(!Busy());
  // Add needs both a selected device and no search or read in progress.
  btnAdd->setEnabled(!Busy() && lstCameras->currentItem() != nullptr);
}

}  // namespace vistrelon
