#pragma once
// What the window tests share: the application object, waiting on the GUI thread, a working
// folder per test, the window under test and the answers to its modal dialogs.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/testing.h>

#include "window/QRCodePDFFrame.hpp"

namespace extrator::teste {

// The tests' application object. It counts the posted calls it runs and lets a test look at
// the window just before each of them.
class AppDeTeste : public wxApp {
public:
    bool OnInit() override { return true; }
    int FilterEvent(wxEvent& evento) override;

    std::function<void()> antes_de_cada_postado;
};

AppDeTeste& app();

// Runs the GUI thread (events, posted calls, idle work) until `condicao` holds; false when
// `limite` passes first.
bool esperar_ate(const std::function<bool()>& condicao,
                 std::chrono::milliseconds limite = std::chrono::seconds(120));

// Runs what is pending on the GUI thread now, once.
void processar_pendentes();

// A fresh folder under the temporary folder, removed at the end.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

private:
    std::filesystem::path caminho_;
};

// Changes the working directory for its lifetime.
class DiretorioDeTrabalho {
public:
    explicit DiretorioDeTrabalho(const std::filesystem::path& pasta);
    ~DiretorioDeTrabalho();

private:
    std::filesystem::path anterior_;
};

// The main window, built with `pasta` as the working directory and shown; destroyed at the
// end, once no run is going.
class JanelaDeTeste {
public:
    explicit JanelaDeTeste(const std::filesystem::path& pasta);
    ~JanelaDeTeste();
    JanelaDeTeste(const JanelaDeTeste&) = delete;
    JanelaDeTeste& operator=(const JanelaDeTeste&) = delete;
    QRCodePDFFrame* operator->() const { return janela_; }
    QRCodePDFFrame& operator*() const { return *janela_; }

    // Clicks "Selecionar PDF" as the user would: a button event through the button.
    void clicar();
    // Idle again: the worker gone, the button enabled.
    bool esperar_fim_da_execucao();

private:
    QRCodePDFFrame* janela_;
};

// Everything about one file dialog that was shown.
struct DialogoDeArquivoVisto {
    std::string mensagem;
    std::string curinga;
    long estilo = 0;
    std::string pasta;
    std::string nome;
    wxWindow* pai = nullptr;
};

// Answers the file dialog with a path (or cancels it) and notes what it was like. `antes` runs
// while the dialog is "open", before it returns.
class RespostaDeArquivo : public wxExpectModalBase<wxFileDialog, RespostaDeArquivo> {
public:
    RespostaDeArquivo(std::string caminho, int resposta, std::vector<DialogoDeArquivoVisto>* vistos,
                      std::function<void()> antes = {});

protected:
    int OnInvoked(wxFileDialog* dialogo) const override;

private:
    std::string caminho_;
    int resposta_;
    std::vector<DialogoDeArquivoVisto>* vistos_;
    std::function<void()> antes_;
};

// Everything about one message box that was shown, and the window as it was then.
struct CaixaVista {
    std::string texto;
    std::string titulo;
    long estilo = 0;
    wxWindow* pai = nullptr;
    std::string caixa_de_texto;  // txt_resultado's value when the box came up
    std::string status;          // lbl_status's label when the box came up
    bool botao_habilitado = false;
};

class RespostaDeCaixa : public wxExpectModalBase<wxMessageDialog, RespostaDeCaixa> {
public:
    RespostaDeCaixa(std::vector<CaixaVista>* vistas, QRCodePDFFrame* janela);

protected:
    int OnInvoked(wxMessageDialog* caixa) const override;

private:
    std::vector<CaixaVista>* vistas_;
    QRCodePDFFrame* janela_;
};

std::string ler_arquivo(const std::filesystem::path& caminho);
// The bytes the log file holds for log lines whose text is `texto`: Windows writes each LF as
// CR LF.
std::string no_arquivo_de_log(const std::string& texto);
void escrever_arquivo(const std::filesystem::path& caminho, const std::string& bytes);
std::vector<std::string> linhas(const std::string& texto);  // split at LF; a final LF ends the last line
std::string juntar(const std::vector<std::string>& partes, const std::string& separador = "\n");
std::string utf8(const wxString& texto);
// A file's name as the toolkit hands it over (chooser, drop): read in the file system's
// encoding, which keeps a name that is not UTF-8.
wxString nome_do_toolkit(const std::filesystem::path& caminho);

} // namespace extrator::teste
