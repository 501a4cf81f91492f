// The answer as the person takes it: the list of codes, its copy buttons and keys read back
// from the clipboard, Cancelar during a long run, and the conveniences around a run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#endif

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/tooltip.h>

#include "apoio_janela.hpp"
#include "busca/erros.hpp"
#include "support/pdf_fixture.hpp"
#include "window/lista_de_codigos.hpp"

namespace extrator::teste {
namespace {

// The clipboard is one for the whole display (under Wine, for the whole prefix), and the
// suite's processes run side by side: these tests take it one at a time.
class TravaDaAreaDeTransferencia {
public:
    TravaDaAreaDeTransferencia() {
#ifdef _WIN32
        trava_ = CreateMutexW(nullptr, FALSE, L"extrator-qrcode-pdf-testes-area-de-transferencia");
        if (trava_ != nullptr) WaitForSingleObject(trava_, INFINITE);
#else
        fd_ = open((std::filesystem::temp_directory_path() / "extrator-qrcode-pdf-testes-area-de-transferencia")
                       .c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
#endif
    }
    ~TravaDaAreaDeTransferencia() {
#ifdef _WIN32
        if (trava_ != nullptr) {
            ReleaseMutex(trava_);
            CloseHandle(trava_);
        }
#else
        if (fd_ >= 0) close(fd_);
#endif
    }
    TravaDaAreaDeTransferencia(const TravaDaAreaDeTransferencia&) = delete;
    TravaDaAreaDeTransferencia& operator=(const TravaDaAreaDeTransferencia&) = delete;

private:
#ifdef _WIN32
    HANDLE trava_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// What another program gets when it pastes: the system's clipboard, read from outside the
// toolkit (Windows' own call; xclip on X11, when it is installed).
std::optional<std::string> area_de_transferencia_de_fora() {
#ifdef _WIN32
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> texto;
    if (HANDLE dados = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* w = static_cast<const wchar_t*>(GlobalLock(dados))) {
            texto = utf8(wxString(w));
            GlobalUnlock(dados);
        }
    }
    CloseClipboard();
    return texto;
#else
    // xclip asks the owner, this process, which must answer from its main loop meanwhile:
    // the pipe is read without blocking, the loop run between reads.
    FILE* saida = popen("command -v xclip >/dev/null && xclip -o -selection clipboard -target UTF8_STRING", "r");
    if (saida == nullptr) return std::nullopt;
    const int fd = fileno(saida);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string texto;
    char bloco[4096];
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const ssize_t lidos = read(fd, bloco, sizeof bloco);
        if (lidos > 0) {
            texto.append(bloco, std::size_t(lidos));
        } else if (lidos == 0) {
            break;
        } else if (errno == EAGAIN && std::chrono::steady_clock::now() < limite) {
            processar_pendentes();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            ADD_FAILURE() << "xclip gave no answer";
            break;
        }
    }
    if (pclose(saida) != 0) return std::nullopt;
    return texto;
#endif
}

// What was copied: on Windows the system's own read (wx's text object changes line ends as it
// reads), elsewhere the toolkit's; the outside read is checked too where it exists.
std::string area_de_transferencia_pelo_toolkit();
std::string area_de_transferencia() {
#ifdef _WIN32
    const std::optional<std::string> de_fora = area_de_transferencia_de_fora();
    EXPECT_TRUE(de_fora.has_value());
    return de_fora.value_or("");
#else
    return area_de_transferencia_pelo_toolkit();
#endif
}

std::string area_de_transferencia_pelo_toolkit() {
    wxClipboardLocker trava;
    EXPECT_FALSE(!trava);
    wxTextDataObject dados;
    EXPECT_TRUE(wxTheClipboard->GetData(dados));
    return utf8(dados.GetText());
}

void limpar_area_de_transferencia() {
    wxClipboardLocker trava;
    if (!!trava) wxTheClipboard->SetData(new wxTextDataObject("-"));
}

// The log file's lines, without the CR that Windows writes before each LF.
std::vector<std::string> linhas_do_log(const std::filesystem::path& arquivo) {
    std::string texto = ler_arquivo(arquivo);
#ifdef _WIN32
    std::erase(texto, '\r');
#endif
    return linhas(texto);
}

std::string celula(wxDataViewListCtrl* lista, int linha, int coluna) {
    return utf8(lista->GetTextValue(static_cast<unsigned>(linha), static_cast<unsigned>(coluna)));
}

class Codigos : public ::testing::Test {
protected:
    TravaDaAreaDeTransferencia trava;  // first: held while the window lives
    PastaTemporaria pasta;
    JanelaDeTeste janela{pasta.caminho()};
    janela::ListaDeCodigos& lista() const { return *janela->lista_codigos; }
    std::string status() const { return utf8(janela->lbl_status->GetLabel()); }

    // A file of 200 × 200 pt pages, each with the vector codes of its texts (a grey box on a
    // page with none).
    std::filesystem::path pdf_com(const std::string& nome, const std::vector<std::vector<std::string>>& paginas,
                                  const SenhasFixture& senhas = {}) {
        PdfFixture pdf;
        for (const auto& textos : paginas) {
            const int p = pdf.nova_pagina();
            float y = 20;
            for (const std::string& t : textos) {
                pdf.desenhar_qr_vetorial(p, qr_modulos(t), 20, y, 2);
                y += 90;
            }
            if (textos.empty()) pdf.adicionar_conteudo(p, "0.8 0.8 0.8 rg 40 40 120 60 re f\n");
        }
        const std::filesystem::path caminho = pasta / nome;
        pdf.salvar(caminho.string(), senhas);
        return caminho;
    }

    // A whole run on the file, its closing box answered; the boxes it showed.
    std::vector<CaixaVista> executar(const std::filesystem::path& pdf) {
        std::vector<CaixaVista> caixas;
        wxTestingModalHook gancho;
        RespostaDeCaixa caixa(&caixas, &*janela);
        gancho.AddExpectation(caixa);
        EXPECT_TRUE(janela->abrir_arquivo(pdf.string()));
        EXPECT_TRUE(janela.esperar_fim_da_execucao());
        processar_pendentes();
        gancho.CheckUnmetExpectations();
        return caixas;
    }
};

// A PIX code with a space in it (a double-click in the log box stops there), a text holding
// CR LF and a lone LF, and a long link: each its own row, each copied whole.
TEST_F(Codigos, ListaUmaLinhaPorCodigoECopiaOTextoExato) {
    const std::string pix = "00020126330014br.gov.bcb.pix01111234567890952040000530398654041.005802BR5912EMPRESA "
                            "LTDA6009SAO PAULO6304E36F";
    const std::string quebras = "linha 1\r\nlinha 2\nfim";
    const std::string longo = "https://www.exemplo.com.br/pedidos/segunda-via?documento=" + std::string(60, '7');
    const auto pdf = pdf_com("tres.pdf", {{pix}, {quebras}, {longo}});
    executar(pdf);

    wxDataViewListCtrl* l = lista().lista;
    ASSERT_TRUE(l->IsShown());
    EXPECT_FALSE(lista().lbl_aviso->IsShown()) << utf8(lista().lbl_aviso->GetLabel());
    ASSERT_EQ(l->GetItemCount(), 3);
    ASSERT_EQ(lista().resultados().size(), 3u);
    // Rows in the report's order; the text cell on one line, its breaks as symbols.
    struct Linha {
        std::string pagina, origem, celula, texto;
    };
    const std::vector<Linha> esperadas{{"1", "renderização da página", pix, pix},
                                       {"2", "renderização da página", "linha 1\u21B5linha 2\u21B5fim", quebras},
                                       {"3", "renderização da página", longo, longo}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Linha& e = esperadas[std::size_t(i)];
        EXPECT_EQ(celula(l, i, 0), e.pagina);
        EXPECT_EQ(celula(l, i, 1), e.origem);
        EXPECT_EQ(celula(l, i, 2), e.celula);

        limpar_area_de_transferencia();
        janela->lbl_status->SetLabel("Status: antes");
        l->SelectRow(static_cast<unsigned>(i));
        EXPECT_TRUE(lista().btn_copiar->IsEnabled());
        // "Copiar", as the button is clicked.
        wxCommandEvent clique(wxEVT_BUTTON, lista().btn_copiar->GetId());
        clique.SetEventObject(lista().btn_copiar);
        lista().btn_copiar->ProcessWindowEvent(clique);
        EXPECT_EQ(area_de_transferencia(), e.texto);
        if (const auto de_fora = area_de_transferencia_de_fora()) EXPECT_EQ(*de_fora, e.texto);
        EXPECT_EQ(status(), janela::STATUS_CODIGO_COPIADO);
    }
    // The status and the list stand after the run's own status as well.
    EXPECT_EQ(lista().resultados()[1].texto, quebras);
}

TEST_F(Codigos, CopiarTodosUmPorLinhaEDuploCliqueOuEnterCopiaALinha) {
    const auto pdf = pdf_com("dois.pdf", {{"primeiro código"}, {"segundo código"}});
    executar(pdf);
    ASSERT_EQ(lista().lista->GetItemCount(), 2);
    EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), "Status: Concluído. 2 QRCode(s) encontrado(s).");

    limpar_area_de_transferencia();
    wxCommandEvent clique(wxEVT_BUTTON, lista().btn_copiar_todos->GetId());
    clique.SetEventObject(lista().btn_copiar_todos);
    lista().btn_copiar_todos->ProcessWindowEvent(clique);
#ifdef _WIN32
    const std::string todos = "primeiro código\r\nsegundo código\r\n";
#else
    const std::string todos = "primeiro código\nsegundo código\n";
#endif
    EXPECT_EQ(area_de_transferencia(), todos);
    if (const auto de_fora = area_de_transferencia_de_fora()) EXPECT_EQ(*de_fora, todos);
    EXPECT_EQ(status(), "Status: 2 códigos copiados para a área de transferência, um por linha.");

    // A double-click or Enter on a row activates it, which copies its text.
    limpar_area_de_transferencia();
    const wxDataViewItem segunda = lista().lista->RowToItem(1);
    lista().lista->Select(segunda);
    wxDataViewEvent ativar(wxEVT_DATAVIEW_ITEM_ACTIVATED, lista().lista, segunda);
    lista().lista->ProcessWindowEvent(ativar);
    EXPECT_EQ(area_de_transferencia(), "segundo código");
    EXPECT_EQ(status(), janela::STATUS_CODIGO_COPIADO);
}

TEST_F(Codigos, CtrlCNaListaCopiaALinhaSelecionada) {
    executar(pdf_com("um.pdf", {{"só este"}}));
    ASSERT_EQ(lista().lista->GetItemCount(), 1);
    limpar_area_de_transferencia();
    // The first row is selected when the list fills: the key alone copies it.
    lista().lista->SetFocus();
    processar_pendentes();
    wxKeyEvent tecla(wxEVT_CHAR_HOOK);
    tecla.m_keyCode = 'C';
    tecla.m_controlDown = true;
    tecla.SetEventObject(wxWindow::FindFocus());
    ASSERT_NE(wxWindow::FindFocus(), nullptr);
    wxWindow::FindFocus()->ProcessWindowEvent(tecla);
    EXPECT_EQ(area_de_transferencia(), "só este");
    EXPECT_EQ(status(), janela::STATUS_CODIGO_COPIADO);
}

TEST_F(Codigos, SemCodigoOLugarDaListaDizIsso) {
    const std::vector<CaixaVista> caixas = executar(pdf_com("vazio.pdf", {{}}));
    EXPECT_FALSE(lista().lista->IsShown());
    EXPECT_TRUE(lista().lbl_aviso->IsShown());
    EXPECT_EQ(utf8(lista().lbl_aviso->GetLabel()), "Nenhum QR code foi encontrado neste PDF.");
    EXPECT_FALSE(lista().btn_copiar->IsEnabled());
    EXPECT_FALSE(lista().btn_copiar_todos->IsEnabled());
    // A new run empties the list at its start.
    executar(pdf_com("um.pdf", {{"agora sim"}}));
    EXPECT_TRUE(lista().lista->IsShown());
    executar(pdf_com("vazio2.pdf", {{}}));
    EXPECT_EQ(lista().lista->GetItemCount(), 0);
    EXPECT_TRUE(lista().resultados().empty());
}

// What a code says, beside it: a PIX whose checks confer is "verificado"; the same code with
// one character changed carries the warning in its cell and in the line below the rows, and
// the selected row's fields are the list's tooltip.
TEST_F(Codigos, DescricaoDizOQueOCodigoEConfereOPix) {
    const std::string bom = "00020126330014br.gov.bcb.pix01111234567890952040000530398654041.005802BR5912EMPRESA LTDA6009SAO PAULO6304E36F";
    const std::string adulterado = "00020126330014br.gov.bcb.pix01111234567890952040000530398654049.005802BR5912EMPRESA LTDA6009SAO PAULO6304E36F";
    executar(pdf_com("pix.pdf", {{bom}, {adulterado}}));
    wxDataViewListCtrl* l = lista().lista;
    ASSERT_EQ(l->GetItemCount(), 2);
    EXPECT_EQ(utf8(l->GetColumn(3)->GetTitle()), "Descrição");
    const std::string d_bom = celula(l, 0, 3);
    EXPECT_TRUE(d_bom.starts_with("PIX · EMPRESA LTDA · SAO PAULO · R$ 1,00")) << d_bom;
    EXPECT_TRUE(d_bom.ends_with("verificado")) << d_bom;
    const std::string d_ruim = celula(l, 1, 3);
    EXPECT_TRUE(d_ruim.starts_with("Atenção: o código PIX não confere (CRC)")) << d_ruim;
    EXPECT_EQ(d_ruim.find("verificado"), std::string::npos) << d_ruim;
    EXPECT_TRUE(lista().lbl_aviso->IsShown());
    EXPECT_NE(utf8(lista().lbl_aviso->GetLabel()).find("Página 2: Atenção: o código PIX não confere (CRC)"),
              std::string::npos)
        << utf8(lista().lbl_aviso->GetLabel());
    // The fields in full follow the selection.
    ASSERT_NE(l->GetToolTip(), nullptr);
    EXPECT_NE(utf8(l->GetToolTip()->GetTip()).find("EMPRESA LTDA"), std::string::npos);
    // What is copied stays the code's text alone.
    l->SelectRow(1);
    EXPECT_TRUE(lista().copiar_selecionado());
    EXPECT_EQ(area_de_transferencia(), adulterado);
}

// Cancelar during a long run: the run stops at the page it is on, the document is closed, the
// log says where, the codes of the pages finished before stay in the list, marked as partial,
// and the window is idle again. No message box comes up: the person asked for the stop.
TEST_F(Codigos, CancelarParaNaPaginaEMantemOsCodigosDasAnteriores) {
    std::vector<std::vector<std::string>> paginas(40);
    paginas[0] = {"da primeira página"};
    const auto pdf = pdf_com("longo.pdf", paginas);
    // No box may come up; one that does (a run that ended before the click) is answered, so
    // the test fails instead of waiting on it.
    wxTestingModalHook gancho;
    std::vector<CaixaVista> caixas;
    RespostaDeCaixa caixa(&caixas, &*janela);
    const auto opcional = caixa.Optional();
    gancho.AddExpectation(opcional);
    // The scan waits at the start of page 3 until the click is made, however slowly this
    // machine shows the run: the click comes during the run, at a page known before.
    std::atomic<bool> na_terceira{false}, clicado{false};
    janela->varredura.ao_carregar_pagina([&](int indice, int) {
        if (indice != 2) return;
        na_terceira = true;
        for (int i = 0; i < 6000 && !clicado; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_FALSE(janela->btn_cancelar->IsEnabled());
    ASSERT_TRUE(janela->abrir_arquivo(pdf.string()));
    EXPECT_TRUE(janela->btn_cancelar->IsEnabled());
    ASSERT_TRUE(esperar_ate([&] { return na_terceira.load(); }));
    wxCommandEvent clique(wxEVT_BUTTON, janela->btn_cancelar->GetId());
    clique.SetEventObject(janela->btn_cancelar);
    janela->btn_cancelar->ProcessWindowEvent(clique);
    clicado = true;
    EXPECT_FALSE(janela->btn_cancelar->IsEnabled());
    ASSERT_TRUE(janela.esperar_fim_da_execucao());
    processar_pendentes();
    gancho.CheckUnmetExpectations();
    EXPECT_TRUE(caixas.empty()) << caixas[0].texto;

    EXPECT_TRUE(janela->btn_selecionar->IsEnabled());
    EXPECT_FALSE(janela->btn_cancelar->IsEnabled());
    EXPECT_FALSE(janela->processando);
    EXPECT_FALSE(janela->timer_pulso->IsRunning());

    const std::vector<std::string> log = linhas_do_log(pasta / "log_qrcode_pdf.txt");
    const auto cancelada = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("Processamento cancelado pelo usuário na página ");
    });
    ASSERT_NE(cancelada, log.end()) << juntar(log);
    const int pagina = std::atoi(cancelada->c_str() + std::string("Processamento cancelado pelo usuário na página ").size());
    EXPECT_EQ(pagina, 3);
    EXPECT_EQ(*cancelada, "Processamento cancelado pelo usuário na página " + std::to_string(pagina) + " de 40.");
    // The document was closed before the line, and nothing was searched after it.
    EXPECT_EQ(*(cancelada - 1), "PDF fechado.");
    EXPECT_EQ(std::find(log.begin(), log.end(), "Processando página " + std::to_string(pagina + 1) + " de 40..."),
              log.end());
    ASSERT_GE(log.end() - cancelada, 3);
    EXPECT_EQ(*(cancelada + 1), "Resultado parcial: códigos das páginas 1 a " + std::to_string(pagina - 1) +
                                    ", as examinadas até o cancelamento.");
    EXPECT_NE(std::find(cancelada, log.end(), "da primeira página"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Nenhum QRCode foi encontrado."), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "ERRO DURANTE O PROCESSAMENTO:"), log.end());

    ASSERT_EQ(lista().lista->GetItemCount(), 1);
    EXPECT_EQ(celula(lista().lista, 0, 2), "da primeira página");
    EXPECT_TRUE(lista().lbl_aviso->IsShown());
    EXPECT_TRUE(utf8(lista().lbl_aviso->GetLabel()).starts_with("Resultado parcial"));
    EXPECT_EQ(status(), "Status: Cancelado pelo usuário na página " + std::to_string(pagina) +
                            " de 40. 1 QRCode(s) encontrado(s) nas páginas anteriores.");

    // The stop ended with that run: the next one goes to its end.
    janela->varredura.ao_carregar_pagina(nullptr);
    executar(pdf_com("curto.pdf", {{"depois do cancelamento"}}));
    ASSERT_EQ(lista().lista->GetItemCount(), 1);
    EXPECT_EQ(celula(lista().lista, 0, 2), "depois do cancelamento");
}

// The box follows the log: as lines arrive, the newest is in view.
TEST_F(Codigos, CaixaDoLogSegueALinhaMaisNova) {
    for (int i = 1; i <= 300; ++i) janela->_append_text("linha " + std::to_string(i));
    processar_pendentes();
    EXPECT_TRUE(utf8(janela->txt_resultado->GetValue()).ends_with("linha 299\nlinha 300"));
    const wxPoint fim = janela->txt_resultado->PositionToCoords(janela->txt_resultado->GetLastPosition());
    ASSERT_NE(fim, wxDefaultPosition);
    EXPECT_GE(fim.y, 0);
    EXPECT_LT(fim.y, janela->txt_resultado->GetClientSize().y);
}

TEST_F(Codigos, PdfComSenhaDizComoSeguir) {
    const auto pdf = pdf_com("senha.pdf", {{"secreto"}}, SenhasFixture{"abc", "dono"});
    const std::vector<CaixaVista> caixas = executar(pdf);
    const std::string orientacao =
        "Abra o PDF no seu leitor de PDF com a senha, salve uma cópia sem senha (por exemplo, em Imprimir → Salvar "
        "como PDF) e selecione a cópia.";
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, std::string("Ocorreu um erro:\n") + MSG_SENHA + "\n\n" + orientacao);
    const std::vector<std::string> caixa = linhas(utf8(janela->txt_resultado->GetValue()));
    ASSERT_GE(caixa.size(), 2u);
    EXPECT_EQ(caixa[caixa.size() - 2], MSG_SENHA);
    EXPECT_EQ(caixa.back(), orientacao);
    EXPECT_EQ(utf8(lista().lbl_aviso->GetLabel()), "O PDF não pôde ser examinado: veja o motivo no log abaixo.");
    // The log file keeps the report as it always was, the call stack included.
    const std::string arquivo = ler_arquivo(pasta / "log_qrcode_pdf.txt");
    EXPECT_NE(arquivo.find("Pilha de chamadas"), std::string::npos);
    EXPECT_EQ(arquivo.find(orientacao), std::string::npos);
}

TEST_F(Codigos, AbrirArquivoDeLogEDialogoNaPastaDoUltimoArquivo) {
    std::vector<std::filesystem::path> abertos;
    janela->abrir_no_sistema = [&](const std::filesystem::path& p) {
        abertos.push_back(p);
        return true;
    };
    auto clicar_abrir_log = [&] {
        wxCommandEvent clique(wxEVT_BUTTON, janela->btn_abrir_log->GetId());
        clique.SetEventObject(janela->btn_abrir_log);
        janela->btn_abrir_log->ProcessWindowEvent(clique);
    };
    // Before the first run there is no file to open.
    clicar_abrir_log();
    EXPECT_TRUE(abertos.empty());
    EXPECT_EQ(status(), "Status: O arquivo de log ainda não existe; ele é criado na primeira execução.");

    std::filesystem::create_directories(pasta / "notas");
    executar(pdf_com("notas/nota.pdf", {{"x"}}));
    clicar_abrir_log();
    ASSERT_EQ(abertos.size(), 1u);
    EXPECT_EQ(abertos[0], pasta / "log_qrcode_pdf.txt");

    // The next file dialog opens in the folder of the file just run.
    std::vector<DialogoDeArquivoVisto> vistos;
    {
        wxTestingModalHook gancho;
        RespostaDeArquivo cancelar("", wxID_CANCEL, &vistos);
        gancho.AddExpectation(cancelar);
        janela.clicar();
        processar_pendentes();
        gancho.CheckUnmetExpectations();
    }
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_EQ(std::filesystem::path(vistos[0].pasta), pasta / "notas");
}

#ifndef _WIN32
// Started in a folder where the log cannot be written, the window writes it in the home
// folder and says so once, after the first run's header.
TEST(LogForaDaPasta, VaiParaAPastaPessoalEAvisaUmaVez) {
    PastaTemporaria trabalho, casa;
    // A folder in the log's place: no one, root included, can append to it.
    std::filesystem::create_directory(trabalho / "log_qrcode_pdf.txt");
    const char* antes = std::getenv("HOME");
    const std::string casa_antes = antes != nullptr ? antes : "";
    setenv("HOME", casa.caminho().c_str(), 1);
    {
        JanelaDeTeste janela(trabalho.caminho());
        EXPECT_EQ(janela->log_path, casa / "log_qrcode_pdf.txt");
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("casa"), 20, 20, 2);
        pdf.salvar((trabalho / "a.pdf").string());
        for (int vez = 0; vez < 2; ++vez) {
            std::vector<CaixaVista> caixas;
            wxTestingModalHook gancho;
            RespostaDeCaixa caixa(&caixas, &*janela);
            gancho.AddExpectation(caixa);
            ASSERT_TRUE(janela->abrir_arquivo((trabalho / "a.pdf").string()));
            ASSERT_TRUE(janela.esperar_fim_da_execucao());
            processar_pendentes();
            gancho.CheckUnmetExpectations();
            ASSERT_EQ(caixas.size(), 1u);
            EXPECT_EQ(caixas[0].texto, "Processo concluído com sucesso.");
        }
    }
    if (antes != nullptr) setenv("HOME", casa_antes.c_str(), 1);
    const std::vector<std::string> log = linhas(ler_arquivo(casa / "log_qrcode_pdf.txt"));
    const std::string aviso = "A pasta de trabalho " + trabalho.caminho().string() +
                              " não permite gravar o log; ele é gravado em " + (casa / "log_qrcode_pdf.txt").string() +
                              ".";
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[3], aviso);
    EXPECT_EQ(std::count(log.begin(), log.end(), aviso), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "casa"), 2);
    EXPECT_TRUE(std::filesystem::is_directory(trabalho / "log_qrcode_pdf.txt"));
}
#endif

} // namespace
} // namespace extrator::teste

namespace extrator::teste {
namespace {

// Lines logged faster than the box draws them reach it together, each on its own line, empty
// ones too, in the order logged, as one by one: the box's first line is its first non-empty one.
TEST(CaixaDoLog, LinhasQueChegamJuntasFicamCadaUmaNaSua) {
    PastaTemporaria pasta;
    JanelaDeTeste janela(pasta.caminho());
    const std::vector<std::string> linhas{"", "primeira", "", "", "depois de duas vazias", ""};
    std::thread trabalhador([&] {
        for (const std::string& l : linhas) janela->log(l);
    });
    trabalhador.join();
    janela->log("fim");
    ASSERT_TRUE(esperar_ate([&] { return utf8(janela->txt_resultado->GetValue()).ends_with("fim"); },
                            std::chrono::seconds(10)));
    EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), "primeira\n\n\ndepois de duas vazias\n\nfim");
    // Into a box that holds text already, each line after a line break.
    janela->log("");
    janela->log("última");
    ASSERT_TRUE(esperar_ate([&] { return utf8(janela->txt_resultado->GetValue()).ends_with("última"); },
                            std::chrono::seconds(10)));
    EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), "primeira\n\n\ndepois de duas vazias\n\nfim\n\núltima");
}

} // namespace
} // namespace extrator::teste
