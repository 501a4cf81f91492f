#include <chrono>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/icon.h>

#include "plataforma/plataforma.hpp"
#include "motor/paralelo/agenda.hpp"
#include "window/QRCodePDFFrame.hpp"
#include "window/nome_de_arquivo.hpp"

// Where wxWidgets has no resources (GTK) the icon is compiled in; on Windows wxICON reads the
// one in the executable's resources (icone.rc).
#ifndef wxHAS_IMAGES_IN_RESOURCES
#include "app/extrator-qrcode-pdf.xpm"
#endif

namespace {

#if wxMBFILES
// The arguments as the process received them, kept by main below. wx reads its own copy in the
// locale's encoding and leaves out, with a warning on the terminal, an argument that does not
// convert: a file name that is not UTF-8, as a file manager passes one saved in Latin-1.
std::vector<std::string> argumentos_recebidos;
#endif

// The file names given at start, each as the toolkit would hand over a chosen one.
std::vector<wxString> nomes_dados([[maybe_unused]] const wxApp& app) {
    std::vector<wxString> nomes;
#if wxMBFILES
    for (const std::string& bytes : argumentos_recebidos) nomes.push_back(extrator::janela::nome_do_argumento(bytes));
#else
    for (int i = 1; i < app.argc; ++i) nomes.push_back(app.argv[i]);
#endif
    return nomes;
}

} // namespace

class QRCodePDFApp : public wxApp {
public:
    bool OnInit() override {
        auto* janela = new QRCodePDFFrame();
        janela->SetIcon(wxICON(extrator_qrcode_pdf));
        janela->Show();
        // A file given at start (the desktop's "Abrir com", `extrator-qrcode-pdf %f`) is run at
        // once, as if chosen in the dialog. Only the first is: one file is processed at a time.
        for (const wxString& nome : nomes_dados(*this)) {
            if (nome.StartsWith("-")) continue;
            janela->abrir_arquivo(extrator::janela::caminho_do_nome(nome));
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

#if wxMBFILES
wxIMPLEMENT_APP_NO_MAIN(QRCodePDFApp);

// wxIMPLEMENT_APP's entry, keeping the arguments first.
int main(int argc, char** argv) {
    argumentos_recebidos.assign(argv + 1, argv + argc);
    wxDISABLE_DEBUG_SUPPORT();
    return wxEntry(argc, argv);
}
#else
wxIMPLEMENT_APP(QRCodePDFApp);
#endif
