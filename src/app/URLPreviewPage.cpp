#include "app/URLPreviewPage.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ConnectionLight.h"
#include "app/TformEditURL.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewRowsRecord.h"
#include "framework/CommandImages.h"
#include "framework/FormUtilities.h"
#include "net/Url.h"

namespace vistrelon {

URLPreviewPage::URLPreviewPage(TformEditURL& form, const ViewRowsRecord& rows)
    : form_(form), rows_(rows) {}

void URLPreviewPage::Build() {
  TformEditURL& f = form_;
  f.tsURLPreview = new QWidget(f.pgDefault);
  f.tsURLPreview->setObjectName("tsURLPreview");
  f.pgDefault->addTab(f.tsURLPreview, CommandImage(1), "@URL Preview");

  f.pnlIPCamViewer = new QFrame(f.tsURLPreview);
  f.pnlIPCamViewer->setObjectName("pnlIPCamViewer");
  f.pnlIPCamViewer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  f.lframe_IPCamViewer1 = new Tlframe_IPCamViewer(f.pnlIPCamViewer);
  f.lframe_IPCamViewer1->setObjectName("lframe_IPCamViewer1");
  auto* viewer = new QVBoxLayout(f.pnlIPCamViewer);
  viewer->setContentsMargins(2, 2, 2, 2);
  viewer->addWidget(f.lframe_IPCamViewer1);
  QObject::connect(f.lframe_IPCamViewer1, &Tlframe_IPCamViewer::CameraConnectStatus, &f,
                   [&f](int code) { f.WMCameraConnectStatus(code); });

  f.pnlConnectStatus = new QFrame(f.tsURLPreview);
  f.pnlConnectStatus->setObjectName("pnlConnectStatus");
  auto* status = new QHBoxLayout(f.pnlConnectStatus);
  status->setContentsMargins(4, 4, 4, 4);
  f.shpConnectStatus = new TConnectLight(f.pnlConnectStatus);
  f.shpConnectStatus->setObjectName("shpConnectStatus");
  f.edtURL = new QLineEdit(f.pnlConnectStatus);
  f.edtURL->setObjectName("edtURL");
  f.edtURL->setReadOnly(true);
  f.edtURL->setFrame(false);
  f.edtURL->setFocusPolicy(Qt::NoFocus);
  QPalette white = f.edtURL->palette();
  white.setColor(QPalette::Base, Qt::white);
  f.edtURL->setPalette(white);
  status->addWidget(f.shpConnectStatus);
  status->addWidget(f.edtURL, 1);

  auto* page = new QVBoxLayout(f.tsURLPreview);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(f.pnlIPCamViewer, 1);
  page->addWidget(f.pnlConnectStatus);
}

void URLPreviewPage::Connect(bool connect) {
  TformEditURL& f = form_;
  // A connection still being made counts too: the preview never keeps one in the background.
  f.lframe_IPCamViewer1->Disconnect();
  f.lframe_IPCamViewer1->ClearPicture();
  if (connect && f.pgDefault->currentWidget() == f.tsURLPreview) {
    std::string url;
    if (rows_.URL(url)) {
      // The preview shows the picture as the viewer's tile will.
      f.lframe_IPCamViewer1->SetStretch(f.inspStretchImage->Checked());
      f.lframe_IPCamViewer1->SetKeepAspect(f.inspKeepAspect->Checked());
      f.lframe_IPCamViewer1->Reconnect(url);
    }
    f.edtURL->setText("(" + f.inspDescription->Text() + ")  " + Q(MaskUrlPassword(url)));
  } else {
    f.edtURL->clear();
  }
  f.SyncActionStates();
}

void URLPreviewPage::Entered() {
  // Entering the preview connects it by itself, unless the camera refused this very address
  // and login the last time: a camera may lock an account after failed logins.
  std::string url;
  if (rows_.URL(url) && url != autoTriedUrl_) {
    Connect(true);
    autoTriedUrl_ = url;
  }
}

void URLPreviewPage::ConnectStatus(int code) {
  TformEditURL& f = form_;
  // Only a refused login keeps the preview from trying the same address by itself again.
  const int answer = f.lframe_IPCamViewer1->Stats().lastStatusCode;
  if (answer != 401 && answer != 403) autoTriedUrl_.clear();
  const bool connected = f.lframe_IPCamViewer1->IsConnected();
  const bool capturing = f.lframe_IPCamViewer1->IsCapturing();
  f.shpConnectStatus->SetColor(ConnectionLightColor(code, connected, capturing));
  f.actViewReconnect->setEnabled(!connected);
}

}  // namespace vistrelon
