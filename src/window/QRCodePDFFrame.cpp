#include "window/QRCodePDFFrame.hpp"

#include "busca/relatorio.hpp"
#include "busca/cabecalho.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/mimetype.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "plataforma/diagnostico.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/utf8.hpp"
#include "window/ajuste_a_tela.hpp"
#include "window/alvo_de_arquivos.hpp"
#include "window/coluna_de_minimos.hpp"
#include "window/nome_de_arquivo.hpp"
#include "window/orientacao.hpp"
#include "window/pasta_do_log.hpp"
#include "window/pedido_de_fechamento.hpp"
#include "window/postagem.hpp"
#include "window/texto_log.hpp"

namespace extrator::janela {

namespace {
std::atomic<int> execucoes{0};
}

int execucoes_em_andamento() {
    return execucoes.load();
}

void contar_execucao(int delta) {
    execucoes += delta;
}

Presenca::~Presenca() {
    if (execucoes.load() > 0) plataforma::encerrar_processo_agora();
    viva_.reset();
}

void Presenca::postar(std::function<void()> chamada) const {
    janela::postar([fraca = fraca_, janela = &janela_, chamada = std::move(chamada)] {
        auto viva = fraca.lock();
        if (!viva) return;
        if (wxTheApp != nullptr && wxTheApp->IsScheduledForDestruction(janela)) return;
        chamada();
    });
}

} // namespace extrator::janela

using extrator::janela::contar_execucao;

namespace {

// Sources are UTF-8; wxString would read a narrow literal in the current locale. Every text
// that reaches here is valid UTF-8, which FromUTF8 needs (it gives nothing for anything else).
wxString u8(const std::string& texto) {
    return wxString::FromUTF8(texto.data(), texto.size());
}

// The file dialog's one filter. GTK's chooser matches a pattern case by case, Windows' dialog
// (and the command line) whatever the case: on GTK the pattern spells out every case of the
// extension, so that BOLETO.PDF and Nota.Pdf are listed too. The text shown is the same.
#ifdef __WXGTK__
constexpr const char* CURINGA_PDF = "Arquivos PDF (*.pdf)|*.[pP][dD][fF]";
#else
constexpr const char* CURINGA_PDF = "Arquivos PDF (*.pdf)|*.pdf";
#endif

void postar_caixa(QRCodePDFFrame& janela, const std::string& texto, const std::string& titulo, long estilo) {
    janela.presenca.postar([&janela, texto, titulo, estilo] { janela.mostrar_caixa(texto, titulo, estilo); });
}

// The error report of a run, from the failure that ended it. The log file gets it whole; for a
// failure the program recognises, the box and the message box give the next step to take in
// place of the call stack, which says nothing to the person.
void relatar_falha(QRCodePDFFrame& janela, const extrator::plataforma::Falha& falha, const std::string& caminho_pdf) {
    const std::optional<std::string> orientacao = extrator::janela::orientacao_para(falha.mensagem, caminho_pdf);
    const std::vector<std::string> linhas = extrator::linhas_do_erro(falha);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (orientacao && i + 1 == linhas.size()) {
            janela.log_somente_no_arquivo(linhas[i]);
            janela.log_somente_na_caixa(*orientacao);
        } else {
            janela.log(linhas[i]);
        }
    }
    janela.presenca.postar([&janela] { janela.lista_codigos->falhou(); });
    janela.postar_status("Status: Erro no processamento.");
    postar_caixa(janela, "Ocorreu um erro:\n" + falha.mensagem + (orientacao ? "\n\n" + *orientacao : ""), "Erro",
                 wxOK | wxICON_ERROR);
}

std::string de_total(int pagina, int total) {
    return std::to_string(pagina) + " de " + std::to_string(total);
}

// A run the person cancelled: where it stopped, and what the pages finished before had found,
// marked as partial, in the log and in the list. No message box: the person asked for it.
void relatar_cancelamento(QRCodePDFFrame& janela, const extrator::BuscaInterrompida& parada,
                          const std::string& caminho_pdf) {
    const int anteriores = parada.pagina - 1;
    if (parada.pagina <= 0 || parada.total_paginas <= 0)
        janela.log("Processamento cancelado pelo usuário antes da primeira página.");
    else
        janela.log("Processamento cancelado pelo usuário na página " + de_total(parada.pagina, parada.total_paginas) +
                   ".");
    if (!parada.resultados.empty()) {
        janela.log("Resultado parcial: códigos das páginas 1 a " + std::to_string(anteriores) + ", as examinadas "
                   "até o cancelamento.");
        for (const std::string& linha : extrator::linhas_do_relatorio(parada.resultados)) janela.log(linha);
    } else if (anteriores > 0) {
        janela.log("Nenhum QRCode foi encontrado nas páginas examinadas antes do cancelamento.");
    }
    janela.presenca.postar([&janela, resultados = parada.resultados,
                            descricoes = extrator::janela::descrever(parada.resultados, caminho_pdf)] {
        janela.lista_codigos->mostrar(resultados, true, descricoes);
    });
    std::string status = "Status: Cancelado pelo usuário";
    if (parada.pagina > 0 && parada.total_paginas > 0)
        status += " na página " + de_total(parada.pagina, parada.total_paginas);
    status += ". " + (parada.resultados.empty() ? std::string("Nenhum QRCode encontrado")
                                                : std::to_string(parada.resultados.size()) + " QRCode(s) encontrado(s)") +
              " nas páginas anteriores.";
    janela.postar_status(status);
}

// Back to idle: the flag at once, the controls through posted calls, the button last, so that
// a new run cannot begin while anything of this one is pending.
void finalizar(QRCodePDFFrame& janela) {
    janela.processando = false;
    janela.presenca.postar([&janela] { janela.parar_pulso(); });
    janela.presenca.postar([&janela] { janela.gauge->SetValue(0); });
    janela.presenca.postar([&janela] { janela.btn_cancelar->Enable(false); });
    janela.presenca.postar([&janela] { janela.btn_selecionar->Enable(true); });
}

constexpr const char* NOME_DO_LOG = "log_qrcode_pdf.txt";

} // namespace

QRCodePDFFrame::QRCodePDFFrame()
    : wxFrame(nullptr, wxID_ANY, u8("Extrator de QRCode de PDF"), wxDefaultPosition, wxDefaultSize),
      abrir_no_sistema([](const std::filesystem::path& arquivo) {
          const std::u8string nome = arquivo.u8string();
          return wxLaunchDefaultApplication(u8(std::string(nome.begin(), nome.end())));
      }),
      varredura(*this),
      presenca(*this) {
    processando = false;
    timer_pulso.reset();

    std::error_code erro;
    std::filesystem::path pasta = std::filesystem::current_path(erro);
    log_path = pasta / NOME_DO_LOG;
    // A working folder that cannot be written (a program folder, a read-only share) would lose
    // the log: it goes to the person's documents folder instead (the home folder on Linux).
    if (!extrator::janela::log_gravavel(log_path)) {
#ifdef __WXMSW__
        const wxString documentos = wxStandardPaths::Get().GetDocumentsDir();
#else
        const wxString documentos = wxGetHomeDir();
#endif
        const std::filesystem::path alternativo =
            std::filesystem::path(documentos.ToStdWstring()) / NOME_DO_LOG;
        if (!documentos.empty() && extrator::janela::log_gravavel(alternativo)) {
            const std::u8string de = pasta.u8string();
            const std::u8string para = alternativo.u8string();
            aviso_pasta_do_log = "A pasta de trabalho " + std::string(de.begin(), de.end()) +
                                 " não permite gravar o log; ele é gravado em " +
                                 std::string(para.begin(), para.end()) + ".";
            log_path = alternativo;
        }
    }

    // On a screen too small for every control (800 × 600 at a scale of 2) the panel scrolls
    // instead of squeezing them.
    auto* painel = new wxScrolled<wxPanel>(this);
    painel->SetScrollRate(FromDIP(10), FromDIP(10));
    const int margem = FromDIP(10);

    // The two long labels end in "…" when the window is narrower than their text.
    auto* lbl_instrucao = new wxStaticText(
        painel, wxID_ANY, u8("Selecione um arquivo PDF para localizar e extrair o texto do QRCode:"),
        wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    btn_selecionar = new wxButton(painel, wxID_ANY, u8("Selecionar PDF"));
    btn_selecionar->Bind(wxEVT_BUTTON, &QRCodePDFFrame::on_selecionar_pdf, this);
    btn_cancelar = new wxButton(painel, wxID_ANY, u8("Cancelar"));
    btn_cancelar->Bind(wxEVT_BUTTON, &QRCodePDFFrame::on_cancelar, this);
    btn_cancelar->Enable(false);
    btn_abrir_log = new wxButton(painel, wxID_ANY, u8("Abrir arquivo de log"));
    btn_abrir_log->Bind(wxEVT_BUTTON, &QRCodePDFFrame::on_abrir_log, this);
    lista_codigos = new extrator::janela::ListaDeCodigos(painel, [this](const std::string& texto) {
        lbl_status->SetLabel(u8(texto));
    });
    auto* lbl_resultado = new wxStaticText(painel, wxID_ANY, u8("Resultado / Log do processamento:"));
    txt_resultado = new wxTextCtrl(painel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    lbl_status = new wxStaticText(painel, wxID_ANY, u8("Status: Aguardando seleção de arquivo."), wxDefaultPosition,
                                  wxDefaultSize, wxST_ELLIPSIZE_END);
    gauge = new wxGauge(painel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    gauge->SetValue(0);

    auto* botoes = new wxBoxSizer(wxHORIZONTAL);
    botoes->Add(btn_selecionar, 0);
    botoes->Add(btn_cancelar, 0, wxLEFT, margem);
    botoes->AddStretchSpacer();
    botoes->Add(btn_abrir_log, 0, wxLEFT, margem);

    auto* sizer_principal = new extrator::janela::ColunaDeMinimos();
    sizer_principal->Add(lbl_instrucao, 0, wxALL | wxEXPAND, margem);
    sizer_principal->Add(botoes, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, margem);
    sizer_principal->Add(lista_codigos, 2, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, margem);
    sizer_principal->Add(lbl_resultado, 0, wxLEFT | wxRIGHT, margem);
    sizer_principal->Add(txt_resultado, 3, wxALL | wxEXPAND, margem);
    sizer_principal->Add(lbl_status, 0, wxLEFT | wxRIGHT | wxEXPAND, margem);
    sizer_principal->Add(gauge, 0, wxALL | wxEXPAND, margem);
    painel->SetSizer(sizer_principal);
    // A PDF dropped anywhere on the window; the text box and the list take drops of their own
    // otherwise.
    painel->SetDropTarget(new extrator::janela::AlvoDeArquivos(*this));
    txt_resultado->SetDropTarget(new extrator::janela::AlvoDeArquivos(*this));
    lista_codigos->lista->SetDropTarget(new extrator::janela::AlvoDeArquivos(*this));

    // The least that shows every control: the buttons and the captions whole, a few rows of the
    // list and lines of the text box; the two long labels may be shortened.
    const int largura_minima = std::max(botoes->GetMinSize().x, lbl_resultado->GetBestSize().x);
    lbl_instrucao->SetMinSize(wxSize(largura_minima, -1));
    lbl_status->SetMinSize(wxSize(largura_minima, -1));
    // The list: its heading and two rows.
    lista_codigos->definir_altura_minima(4 * txt_resultado->GetCharHeight());
    lista_codigos->SetMinSize(wxSize(largura_minima, -1));
    txt_resultado->SetMinSize(wxSize(largura_minima, 3 * txt_resultado->GetCharHeight()));
    // 900 × 700 (in the screen's scale) where it fits, the screen's work area otherwise; centred.
    extrator::janela::ajustar_a_tela(*this, FromDIP(wxSize(900, 700)), sizer_principal->GetMinSize());

    timer_pulso = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &QRCodePDFFrame::on_timer_pulso, this, timer_pulso->GetId());
}

QRCodePDFFrame::~QRCodePDFFrame() {
    // The run is abandoned as the window goes (Presenca): its last line says so.
    if (extrator::janela::execucoes_em_andamento() > 0) {
        anexar_ao_arquivo("Processamento interrompido: a janela foi fechada antes do fim da execução.");
        const std::lock_guard trava(mutex_do_arquivo_);
        arquivo_encerrado_ = true;
    }
}

void QRCodePDFFrame::anexar_ao_arquivo(const std::string& mensagem) {
    if (auto linha = extrator::janela::linha_do_log(mensagem)) {
        const std::lock_guard trava(mutex_do_arquivo_);
        if (!arquivo_encerrado_) extrator::plataforma::anexar(log_path, *linha);
    }
}

void QRCodePDFFrame::log(const std::string& mensagem) {
    anexar_ao_arquivo(mensagem);
    enfileirar_na_caixa(mensagem);
}

void QRCodePDFFrame::log_somente_no_arquivo(const std::string& mensagem) {
    anexar_ao_arquivo(mensagem);
}

void QRCodePDFFrame::log_somente_na_caixa(const std::string& mensagem) {
    enfileirar_na_caixa(mensagem);
}

void QRCodePDFFrame::enfileirar_na_caixa(const std::string& mensagem) {
    const std::lock_guard trava(mutex_da_caixa_);
    linhas_para_a_caixa_.push_back(mensagem);
    if (descarga_postada_) return;
    descarga_postada_ = true;
    // Posted calls run in order: the lines reach the box before anything posted after them.
    presenca.postar([this] {
        std::vector<std::string> linhas;
        {
            const std::lock_guard trava(mutex_da_caixa_);
            linhas.swap(linhas_para_a_caixa_);
            descarga_postada_ = false;
        }
        // As if appended one by one: a line on a line of its own, the first in an empty box
        // without a line break before it. A text that ends in a lone CR goes in by itself, as
        // the line break after it would make one CR LF with it.
        std::string acrescimo;
        bool vazia = txt_resultado->IsEmpty();
        auto despejar = [&] {
            if (acrescimo.empty()) return;
            if (vazia)
                txt_resultado->SetValue(u8(acrescimo));
            else
                txt_resultado->AppendText(u8(acrescimo));
            vazia = false;
            acrescimo.clear();
        };
        for (const std::string& linha : linhas) {
            const std::string texto = extrator::janela::texto_da_caixa(linha);
            acrescimo += (vazia && acrescimo.empty()) ? texto : "\n" + texto;
            if (!texto.empty() && texto.back() == '\r') despejar();
        }
        despejar();
    });
}

void QRCodePDFFrame::_append_text(const std::string& mensagem) {
    // Rewriting the whole text for each line would cost the square of the log's length.
    const wxString texto = u8(extrator::janela::texto_da_caixa(mensagem));
    if (txt_resultado->IsEmpty()) {
        txt_resultado->SetValue(texto);
    } else {
        txt_resultado->AppendText("\n" + texto);
    }
}

void QRCodePDFFrame::mostrar_caixa(const std::string& texto, const std::string& titulo, long estilo) {
    extrator::janela::VigiaDeFechamento vigia(*this);
    wxMessageBox(u8(texto), u8(titulo), estilo, this);
    if (vigia.pedido()) Close();
}

void QRCodePDFFrame::iniciar_pulso() {
    gauge->Pulse();
    if (!timer_pulso->IsRunning()) timer_pulso->Start(120, wxTIMER_CONTINUOUS);
}

void QRCodePDFFrame::parar_pulso() {
    if (timer_pulso->IsRunning()) timer_pulso->Stop();
}

void QRCodePDFFrame::on_timer_pulso(wxTimerEvent&) {
    if (processando) gauge->Pulse();
}

void QRCodePDFFrame::on_cancelar(wxCommandEvent&) {
    if (!processando) return;
    varredura.pedir_parada();
    btn_cancelar->Enable(false);
    lbl_status->SetLabel(u8("Status: Cancelando..."));
}

void QRCodePDFFrame::on_abrir_log(wxCommandEvent&) {
    std::error_code erro;
    if (!std::filesystem::exists(log_path, erro)) {
        lbl_status->SetLabel(u8("Status: O arquivo de log ainda não existe; ele é criado na primeira execução."));
        return;
    }
    if (!abrir_no_sistema(log_path)) {
        const std::u8string caminho = log_path.u8string();
        lbl_status->SetLabel(u8("Status: Não foi possível abrir o arquivo de log; ele está em " +
                                std::string(caminho.begin(), caminho.end()) + "."));
    }
}

void QRCodePDFFrame::on_selecionar_pdf(wxCommandEvent&) {
    std::string caminho_pdf;
    {
        wxFileDialog dialogo(this, u8("Selecione um arquivo PDF"), pasta_do_ultimo_arquivo, wxEmptyString,
                             u8(CURINGA_PDF), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialogo.ShowModal() == wxID_CANCEL) return;
        // The chooser's path. Its folder is not always the file's: a path typed or pasted into
        // GTK's location entry, or a file picked from "Recent", leaves the chooser in another
        // folder. GetPath asks GTK's chooser, which has no answer when the dialog was never
        // shown, as under a modal hook; only then do folder and name make the path.
        wxString caminho = dialogo.GetPath();
        if (caminho.empty()) caminho = wxFileName(dialogo.GetDirectory(), dialogo.GetFilename()).GetFullPath();
        caminho_pdf = extrator::janela::caminho_do_nome(caminho);
    }
    iniciar_execucao(caminho_pdf);
}

bool QRCodePDFFrame::abrir_arquivo(const std::string& caminho_pdf, const std::vector<std::string>& avisos) {
    if (ocupada()) {
        recusar_durante_execucao();
        return false;
    }
    std::error_code erro;
    const std::filesystem::path dado(std::u8string(caminho_pdf.begin(), caminho_pdf.end()));
    const std::filesystem::path absoluto = std::filesystem::absolute(dado, erro);
    const std::u8string texto = (erro ? dado : absoluto.lexically_normal()).u8string();
    return iniciar_execucao(std::string(texto.begin(), texto.end()), avisos);
}

void QRCodePDFFrame::recusar_durante_execucao() {
    const wxString texto = u8(extrator::janela::STATUS_RECUSA_EM_ANDAMENTO);
    if (lbl_status->GetLabel() != texto) lbl_status->SetLabel(texto);
}

bool QRCodePDFFrame::iniciar_execucao(const std::string& caminho_pdf, const std::vector<std::string>& avisos) {
    // The worker of a run owns the scan until its last posted call: a second one would share it.
    if (ocupada()) {
        recusar_durante_execucao();
        return false;
    }
    txt_resultado->SetValue(wxEmptyString);
    lista_codigos->iniciar();
    {
        const std::filesystem::path caminho(std::u8string(caminho_pdf.begin(), caminho_pdf.end()));
        const std::u8string pasta = caminho.parent_path().u8string();
        pasta_do_ultimo_arquivo = u8(extrator::plataforma::utf8_saneado(std::string(pasta.begin(), pasta.end())));
    }
    // A name that is not UTF-8 is shown, and written to the log, with U+FFFD for each stray byte.
    for (const std::string& linha : extrator::linhas_do_cabecalho(extrator::plataforma::utf8_saneado(caminho_pdf)))
        log(linha);
    for (const std::string& aviso : avisos) log(aviso);
    if (!aviso_pasta_do_log.empty()) {
        log(aviso_pasta_do_log);
        aviso_pasta_do_log.clear();
    }
    lbl_status->SetLabel(u8("Status: Iniciando processamento..."));
    btn_selecionar->Enable(false);
    btn_cancelar->Enable(true);
    // A stop asked for after the last scan ended must not stop this one.
    varredura.retirar_pedido_de_parada();
    processando = true;
    gauge->SetValue(0);
    iniciar_pulso();

    contar_execucao(+1);
    try {
        std::thread([this, caminho_pdf] {
            processar_pdf(caminho_pdf);
            contar_execucao(-1);
        }).detach();
    } catch (...) {
        // No thread: the run ends here as a failed one would.
        contar_execucao(-1);
        relatar_falha(*this, extrator::plataforma::descrever_falha_atual(), caminho_pdf);
        finalizar(*this);
    }
    return true;
}

void QRCodePDFFrame::processar_pdf(std::string caminho_pdf) {
    try {
        try {
            const std::vector<extrator::QRCodeResult> resultados = extrair_qrcode_do_pdf(caminho_pdf);
            presenca.postar([this, resultados, descricoes = extrator::janela::descrever(resultados, caminho_pdf)] {
                lista_codigos->mostrar(resultados, false, descricoes);
            });
            if (!resultados.empty()) {
                const std::vector<std::string> texto_final = extrator::linhas_do_relatorio(resultados);
                for (const std::string& linha : texto_final) log(linha);
                // The view ends on the report, also when the person scrolled up during the run
                // (the box follows new lines only while it shows the last one).
                presenca.postar([this] { txt_resultado->ShowPosition(txt_resultado->GetLastPosition()); });
                postar_status("Status: Concluído. " + std::to_string(resultados.size()) +
                              " QRCode(s) encontrado(s).");
                postar_caixa(*this, "Processo concluído com sucesso.", "Conclusão", wxOK | wxICON_INFORMATION);
            } else {
                log("Nenhum QRCode foi encontrado.");
                postar_status("Status: Concluído. Nenhum QRCode encontrado.");
                // A damaged file may have lost its code: the person is told so.
                postar_caixa(*this,
                             varredura.arquivo_danificado() ? extrator::MSG_CONCLUSAO_PDF_DANIFICADO
                                                            : "Processo concluído, mas nenhum QRCode foi identificado.",
                             "Conclusão", wxOK | wxICON_INFORMATION);
            }
        } catch (const extrator::BuscaInterrompida& parada) {
            relatar_cancelamento(*this, parada, caminho_pdf);
        } catch (...) {
            relatar_falha(*this, extrator::plataforma::descrever_falha_atual(), caminho_pdf);
        }
    } catch (...) {
        // The error report itself failed: nothing more is reported.
    }
    try {
        finalizar(*this);
    } catch (...) {
    }
}

std::vector<extrator::QRCodeResult> QRCodePDFFrame::extrair_qrcode_do_pdf(const std::string& caminho_pdf) {
    return varredura.extrair_qrcode_do_pdf(caminho_pdf);
}

extrator::ListaTextos QRCodePDFFrame::tentar_na_pagina_renderizada(extrator::pdf::Pagina& pagina) {
    return varredura.tentar_na_pagina_renderizada(pagina);
}

extrator::ListaTextos QRCodePDFFrame::tentar_nas_imagens_embutidas(extrator::pdf::Documento& doc,
                                                                   extrator::pdf::Pagina& pagina) {
    return varredura.tentar_nas_imagens_embutidas(doc, pagina);
}

extrator::ListaTextos QRCodePDFFrame::decodificar_em_variantes(const cv::Mat& img_bgr) {
    return varredura.decodificar_em_variantes(img_bgr);
}

std::vector<cv::Mat> QRCodePDFFrame::gerar_variantes(const cv::Mat& img_bgr) {
    return varredura.gerar_variantes(img_bgr);
}

extrator::TextosLidos QRCodePDFFrame::decode_opencv_qr(const cv::Mat& img_bgr) {
    return varredura.decode_opencv_qr(img_bgr);
}

extrator::ListaTextos QRCodePDFFrame::remover_duplicados(const extrator::ListaTextos& lista) {
    return varredura.remover_duplicados(lista);
}

void QRCodePDFFrame::postar_status(const std::string& texto) {
    presenca.postar([this, texto] { lbl_status->SetLabel(u8(texto)); });
}
