/*
 * Drives the window under test from the GUI thread, where waiting means pumping events between
 * checks so that posted calls can still run. JanelaDeTeste builds, clicks and destroys the frame
 * on top of that wait, while the two answer classes reply to modal dialogs and record what they
 * saw in vectors owned by the test, which must outlive them. The remaining helpers move text and
 * file contents around as plain bytes for comparison.
 */
#include "apoio_janela.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <wx/toplevel.h>

namespace extrator::teste {

int AppDeTeste::FilterEvent(wxEvent& evento) {
    if (evento.GetEventType() == wxEVT_ASYNC_METHOD_CALL && antes_de_cada_postado) antes_de_cada_postado();
    // -1 lets the event go on to its normal handling; the hook only observes.
    return -1;
}

AppDeTeste& app() {
    // The cast is unchecked, so the running wxTheApp must be an AppDeTeste.
    return *static_cast<AppDeTeste*>(wxTheApp);
}

void processar_pendentes() {
    // `true` makes a nested call return quietly when a yield is already under way, instead of
    // raising an assertion.
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

bool esperar_ate(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        processar_pendentes();
        // Tested after pumping and before the deadline, so even a zero `limite` gives the
        // condition one chance.
        if (condicao()) return true;
        if (std::chrono::steady_clock::now() > fim) return false;
        // The short sleep leaves the processor to worker threads instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

PastaTemporaria::PastaTemporaria() {
    std::random_device aleatorio;
    caminho_ = std::filesystem::temp_directory_path() /
               ("extrator-janela-" + std::to_string(aleatorio()) + "-" + std::to_string(aleatorio()));
    std::filesystem::create_directories(caminho_);
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code erro;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(caminho_, erro);
}

DiretorioDeTrabalho::DiretorioDeTrabalho(const std::filesystem::path& pasta)
    : anterior_(std::filesystem::current_path()) {
    // The working directory belongs to the whole process, so other threads see the change too. A
    // missing folder throws here, before anything has changed.
    std::filesystem::current_path(pasta);
}

DiretorioDeTrabalho::~DiretorioDeTrabalho() {
    std::error_code erro;
    std::filesystem::current_path(anterior_, erro);
}

JanelaDeTeste::JanelaDeTeste(const std::filesystem::path& pasta) {
    {
        // Covers the constructor only: the previous directory is back before the window is shown.
        DiretorioDeTrabalho aqui(pasta);
        janela_ = new QRCodePDFFrame();
    }
    janela_->Show();
    EXPECT_TRUE(esperar_ate([this] { return janela_->IsShownOnScreen(); }));
}

JanelaDeTeste::~JanelaDeTeste() {
    // A run still going would end the process when its window goes.
    EXPECT_TRUE(esperar_ate([] { return janela::execucoes_em_andamento() == 0; }));
    // A local copy, because the frame may be deleted during the wait below; from then on the
    // pointer is only compared, never dereferenced.
    QRCodePDFFrame* janela = janela_;
    // Destroy defers the deletion to idle time, so the wait must pump events until the frame
    // leaves wx's list of top-level windows.
    janela->Destroy();
    EXPECT_TRUE(esperar_ate([janela] { return wxTopLevelWindows.Find(janela) == nullptr; }));
}

void JanelaDeTeste::clicar() {
    wxCommandEvent evento(wxEVT_BUTTON, janela_->btn_selecionar->GetId());
    evento.SetEventObject(janela_->btn_selecionar);
    // Handlers run synchronously, so a modal dialog they open is answered before this returns; the
    // modal hook must already be in place.
    janela_->btn_selecionar->ProcessWindowEvent(evento);
}

bool JanelaDeTeste::esperar_fim_da_execucao() {
    return esperar_ate([this] {
        // Both conditions count: the run ending and the button being enabled again are separate
        // facts.
        return janela::execucoes_em_andamento() == 0 && janela_->btn_selecionar->IsEnabled();
    });
}

RespostaDeArquivo::RespostaDeArquivo(std::string caminho, int resposta,
                                     std::vector<DialogoDeArquivoVisto>* vistos, std::function<void()> antes)
    : caminho_(std::move(caminho)), resposta_(resposta), vistos_(vistos), antes_(std::move(antes)) {}

int RespostaDeArquivo::OnInvoked(wxFileDialog* dialogo) const {
    if (antes_) antes_();
    // Set before recording, so the noted folder and name are those of the chosen path; on a cancel
    // they are the dialog's own.
    if (resposta_ == wxID_OK) dialogo->SetPath(nome_do_toolkit(std::filesystem::path(std::u8string(caminho_.begin(), caminho_.end()))));
    if (vistos_ != nullptr) {
        vistos_->push_back({utf8(dialogo->GetMessage()), utf8(dialogo->GetWildcard()),
                            dialogo->GetWindowStyle(), utf8(dialogo->GetDirectory()),
                            utf8(dialogo->GetFilename()), dialogo->GetParent()});
    }
    return resposta_;
}

RespostaDeCaixa::RespostaDeCaixa(std::vector<CaixaVista>* vistas, QRCodePDFFrame* janela)
    : vistas_(vistas), janela_(janela) {}

int RespostaDeCaixa::OnInvoked(wxMessageDialog* caixa) const {
    // Copies the window's state at this moment, since it can change after the box closes. Unlike
    // `vistos_` above, `vistas_` must not be null.
    vistas_->push_back({utf8(caixa->GetMessage()), utf8(caixa->GetCaption()), caixa->GetMessageDialogStyle(),
                        caixa->GetParent(), utf8(janela_->txt_resultado->GetValue()),
                        utf8(janela_->lbl_status->GetLabel()), janela_->btn_selecionar->IsEnabled()});
    return wxID_OK;
}

std::string ler_arquivo(const std::filesystem::path& caminho) {
    // Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string,
    // which lets callers poll for one that does not exist yet.
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << in.rdbuf();
    return conteudo.str();
}

std::string no_arquivo_de_log(const std::string& texto) {
#ifdef _WIN32
    std::string bytes;
    for (char c : texto) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
#else
    return texto;
#endif
}

void escrever_arquivo(const std::filesystem::path& caminho, const std::string& bytes) {
    std::ofstream out(caminho, std::ios::binary);
    out << bytes;
}

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> partes;
    std::string atual;
    for (char c : texto) {
        if (c == '\n') {
            partes.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    // "a\nb" and "a\nb\n" both give {"a", "b"}, "a\n\n" gives {"a", ""}, and an empty text gives
    // no lines.
    if (!atual.empty()) partes.push_back(atual);
    return partes;
}

std::string juntar(const std::vector<std::string>& partes, const std::string& separador) {
    std::string texto;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        // No separator follows the last part, so joining the result of `linhas` does not restore a
        // final LF.
        if (i > 0) texto += separador;
        texto += partes[i];
    }
    return texto;
}

std::string utf8(const wxString& texto) {
    return texto.utf8_string();
}

wxString nome_do_toolkit(const std::filesystem::path& caminho) {
#ifdef _WIN32
    return wxString(caminho.wstring());
#else
    return wxString(caminho.c_str(), *wxConvFileName);
#endif
}

} // namespace extrator::teste
