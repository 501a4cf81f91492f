#include <wx/app.h>

#include "window/QRCodePDFFrame.hpp"

class QRCodePDFApp : public wxApp {
public:
    bool OnInit() override {
        auto* janela = new QRCodePDFFrame();
        janela->Show();
        return true;
    }
};

wxIMPLEMENT_APP(QRCodePDFApp);
