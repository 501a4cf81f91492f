#include <chrono>

#include <wx/app.h>
#include <wx/icon.h>

#include "plataforma/plataforma.hpp"
#include "scan/agenda.hpp"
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
        // A file given at start (the desktop's "Abrir com", `extrator-qrcode-pdf %f`) is run at
        // once, as if chosen in the dialog. Only the first is: one file is processed at a time.
        for (int i = 1; i < argc; ++i) {
            if (argv[i].StartsWith("-")) continue;
            janela->abrir_arquivo(argv[i].utf8_string());
            break;
        }
        return true;
    }

    // Reached with no run going (a window closed during one ends the process at once). The
    // pool may still be finishing speculative work of the last run, which uses what the static
    // destructors tear down: the ordinary end waits for it, within a bound short enough not to
    // hold up the close, and past the bound the process ends at once.
    int OnExit() override {
        if (!extrator::Agenda::esperar_todas(std::chrono::milliseconds(500)))
            extrator::plataforma::encerrar_processo_agora();
        return wxApp::OnExit();
    }
};

wxIMPLEMENT_APP(QRCodePDFApp);
