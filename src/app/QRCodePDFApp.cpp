#include <wx/app.h>
#include <wx/icon.h>

#include "window/QRCodePDFFrame.hpp"

// Where wxWidgets has no resources (GTK) the icon is compiled in; on Windows wxICON reads the
// one in the executable's resources (icone.rc).
#ifndef wxHAS_IMAGES_IN_RESOURCES
#include "app/extrator-qrcode-pdf.xpm"
#endif

class QRCodePDFApp : public wxApp {
public:
    bool OnInit() override {
        auto* janela = new QRCodePDFFrame();
        janela->SetIcon(wxICON(extrator_qrcode_pdf));
        janela->Show();
        return true;
    }
};

wxIMPLEMENT_APP(QRCodePDFApp);
