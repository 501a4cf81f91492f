// Whole runs through the real button handler, worker and scan, with the dialogs answered by
// the toolkit's modal hook.
#include <gtest/gtest.h>

#include "apoio_janela.hpp"
#include "busca/erros.hpp"
#include "support/pdf_fixture.hpp"

namespace extrator::teste {
namespace {

const std::string IGUAIS(52, '=');
const std::string HIFENS(60, '-');

// What one run showed.
struct Execucao {
    std::vector<DialogoDeArquivoVisto> dialogos;
    std::vector<CaixaVista> caixas;
    std::vector<std::string> status;  // every label lbl_status took, in order
    std::string caixa_de_texto;       // txt_resultado at the end
    std::string arquivo_de_log;       // the log file's text at the end, its line ends as LF
};

class Processamento : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    JanelaDeTeste janela{pasta.caminho()};

    std::filesystem::path arquivo_log() const { return pasta / "log_qrcode_pdf.txt"; }

    // Clicks the button, answers the file dialog with `pdf` (running `antes` while it is open)
    // and the closing message box, and waits until the window is idle again.
    Execucao executar(const std::filesystem::path& pdf, std::function<void()> antes = {}) {
        Execucao e;
        wxTestingModalHook gancho;
        RespostaDeArquivo arquivo(pdf.string(), wxID_OK, &e.dialogos, std::move(antes));
        RespostaDeCaixa caixa(&e.caixas, &*janela);
        gancho.AddExpectation(arquivo);
        gancho.AddExpectation(caixa);
        auto anotar = [&] {
            const std::string s = utf8(janela->lbl_status->GetLabel());
            if (e.status.empty() || e.status.back() != s) e.status.push_back(s);
        };
        app().antes_de_cada_postado = anotar;
        janela.clicar();
        EXPECT_TRUE(janela.esperar_fim_da_execucao());
        processar_pendentes();
        anotar();
        app().antes_de_cada_postado = nullptr;
        gancho.CheckUnmetExpectations();
        e.caixa_de_texto = utf8(janela->txt_resultado->GetValue());
        e.arquivo_de_log = ler_arquivo(arquivo_log());
#ifdef _WIN32
        std::erase(e.arquivo_de_log, '\r');
#endif
        return e;
    }

    // The window is idle, as after every run.
    void esperar_ocioso() {
        EXPECT_TRUE(janela->btn_selecionar->IsEnabled());
        EXPECT_FALSE(janela->processando);
        EXPECT_FALSE(janela->timer_pulso->IsRunning());
        EXPECT_EQ(janela->gauge->GetValue(), 0);
    }

    // A file of pages of 200 × 200 points, each with the vector codes of its texts.
    // `estragada`: the index of a page MuPDF cannot load (PdfFixture::estragar_pagina).
    std::filesystem::path pdf_com(const std::string& nome, const std::vector<std::vector<std::string>>& paginas,
                                  int estragada = -1) {
        PdfFixture pdf;
        for (const auto& textos : paginas) {
            const int p = pdf.nova_pagina();
            float y = 20;
            for (const std::string& t : textos) {
                pdf.desenhar_qr_vetorial(p, qr_modulos(t), 20, y, 3);
                y += 100;
            }
            if (textos.empty()) pdf.adicionar_conteudo(p, "0 0 1 rg 40 40 120 60 re f\n");
            if (p == estragada) pdf.estragar_pagina(p);
        }
        const std::filesystem::path caminho = pasta / nome;
        pdf.salvar(caminho.string());
        return caminho;
    }
};

std::vector<std::string> cabecalho(const std::filesystem::path& pdf) {
    return {IGUAIS, "Arquivo selecionado: " + pdf.string(), "Iniciando processamento..."};
}

bool comeca_com(const std::vector<std::string>& v, const std::vector<std::string>& prefixo) {
    return v.size() >= prefixo.size() && std::equal(prefixo.begin(), prefixo.end(), v.begin());
}

bool termina_com(const std::vector<std::string>& v, const std::vector<std::string>& sufixo) {
    return v.size() >= sufixo.size() && std::equal(sufixo.rbegin(), sufixo.rend(), v.rbegin());
}

std::size_t posicao(const std::vector<std::string>& v, const std::string& linha) {
    return std::size_t(std::find(v.begin(), v.end(), linha) - v.begin());
}

TEST_F(Processamento, DialogoCanceladoNaoMudaNada) {
    janela->_append_text("de antes");
    janela->lbl_status->SetLabel("Status: anterior");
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
    EXPECT_EQ(vistos[0].mensagem, "Selecione um arquivo PDF");
    // One filter, its text the same everywhere; GTK's pattern spells out the cases that GTK
    // alone tells apart (SeletorDeArquivo.ListaPdfsEmQualquerCaixa shows what it lists).
#ifdef __WXGTK__
    EXPECT_EQ(vistos[0].curinga, "Arquivos PDF (*.pdf)|*.[pP][dD][fF]");
#else
    EXPECT_EQ(vistos[0].curinga, "Arquivos PDF (*.pdf)|*.pdf");
#endif
    EXPECT_EQ(vistos[0].estilo & (wxFD_OPEN | wxFD_SAVE | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE),
              long(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    EXPECT_EQ(vistos[0].pai, &*janela);

    EXPECT_EQ(utf8(janela->txt_resultado->GetValue()), "de antes");
    EXPECT_EQ(utf8(janela->lbl_status->GetLabel()), "Status: anterior");
    EXPECT_EQ(janela::execucoes_em_andamento(), 0);
    EXPECT_FALSE(std::filesystem::exists(arquivo_log()));
    esperar_ocioso();
}

TEST_F(Processamento, ComCodigosRelataCadaUm) {
    const auto pdf = pdf_com("dois códigos.pdf", {{"primeiro código"}, {"linha um\nlinha dois"}});
    const Execucao e = executar(pdf);

    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    // The box holds the run's messages joined by LF, the file the same lines each with its break.
    EXPECT_EQ(ler_arquivo(arquivo_log()), no_arquivo_de_log(e.caixa_de_texto + "\n"));
    EXPECT_TRUE(comeca_com(caixa, cabecalho(pdf)));
    EXPECT_EQ(caixa[3], "Abrindo PDF...");
    EXPECT_EQ(caixa[4], "PDF aberto com sucesso. Total de páginas: 2");
    EXPECT_LT(posicao(caixa, "Processando página 1 de 2..."), posicao(caixa, "Processando página 2 de 2..."));
    EXPECT_LT(posicao(caixa, "Processando página 2 de 2..."), posicao(caixa, "PDF fechado."));
    const std::vector<std::string> relatorio{"PDF fechado.",
                                             "",
                                             "=== QRCode(s) encontrado(s) ===",
                                             "Página: 1",
                                             "Origem: renderização da página",
                                             "Conteúdo:",
                                             "primeiro código",
                                             HIFENS,
                                             "Página: 2",
                                             "Origem: renderização da página",
                                             "Conteúdo:",
                                             "linha um",
                                             "linha dois",
                                             HIFENS};
    EXPECT_TRUE(termina_com(caixa, relatorio)) << e.caixa_de_texto;
    EXPECT_EQ(posicao(caixa, "PDF fechado."), caixa.size() - relatorio.size());

    EXPECT_EQ(e.status, (std::vector<std::string>{"Status: Iniciando processamento...",
                                                  "Status: Processando página 1 de 2...",
                                                  "Status: Processando página 2 de 2...",
                                                  "Status: Concluído. 2 QRCode(s) encontrado(s)."}));
    ASSERT_EQ(e.caixas.size(), 1u);
    EXPECT_EQ(e.caixas[0].texto, "Processo concluído com sucesso.");
    EXPECT_EQ(e.caixas[0].titulo, "Conclusão");
    EXPECT_EQ(e.caixas[0].estilo & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), long(wxOK | wxICON_INFORMATION));
    // The box belongs to the window: the window manager keeps it over the window and centred on it.
    EXPECT_EQ(e.caixas[0].pai, &*janela);
    // The box comes after every line and the final status, before the window is idle again.
    EXPECT_EQ(e.caixas[0].caixa_de_texto, e.caixa_de_texto);
    EXPECT_EQ(e.caixas[0].status, "Status: Concluído. 2 QRCode(s) encontrado(s).");
    EXPECT_FALSE(e.caixas[0].botao_habilitado);
    esperar_ocioso();
}

TEST_F(Processamento, UmCodigoDizQRCodesNoPlural) {
    const auto pdf = pdf_com("um.pdf", {{"sozinho"}});
    const Execucao e = executar(pdf);
    EXPECT_EQ(e.status.back(), "Status: Concluído. 1 QRCode(s) encontrado(s).");
    EXPECT_TRUE(termina_com(linhas(e.caixa_de_texto),
                            {"PDF fechado.", "", "=== QRCode(s) encontrado(s) ===", "Página: 1",
                             "Origem: renderização da página", "Conteúdo:", "sozinho", HIFENS}));
}

TEST_F(Processamento, SemCodigos) {
    const auto pdf = pdf_com("nenhum.pdf", {{}});
    const Execucao e = executar(pdf);
    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    EXPECT_EQ(ler_arquivo(arquivo_log()), no_arquivo_de_log(e.caixa_de_texto + "\n"));
    EXPECT_TRUE(comeca_com(caixa, cabecalho(pdf)));
    EXPECT_TRUE(termina_com(caixa, {"PDF fechado.", "Nenhum QRCode foi encontrado."}));
    EXPECT_EQ(posicao(caixa, "=== QRCode(s) encontrado(s) ==="), caixa.size());
    EXPECT_EQ(e.status, (std::vector<std::string>{"Status: Iniciando processamento...",
                                                  "Status: Processando página 1 de 1...",
                                                  "Status: Concluído. Nenhum QRCode encontrado."}));
    ASSERT_EQ(e.caixas.size(), 1u);
    EXPECT_EQ(e.caixas[0].texto, "Processo concluído, mas nenhum QRCode foi identificado.");
    EXPECT_EQ(e.caixas[0].titulo, "Conclusão");
    EXPECT_EQ(e.caixas[0].estilo & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), long(wxOK | wxICON_INFORMATION));
    esperar_ocioso();
}

// The error report: its three lines end the run in the log file, the message box shows the
// message. The diagnostic names the failure where it was met: `tipo` and its own message, which
// is the person's message unless a library's failure lies nested inside (empty: any message).
// For a failure the program recognises (`orientacao` given), the box and the message box give
// that next step in the diagnostic's place; otherwise the box shows the diagnostic too.
void conferir_relatorio_de_erro(const Execucao& e, const std::string& mensagem, const std::string& tipo,
                                const std::string& mensagem_do_tipo, const std::string& orientacao = "") {
    const std::vector<std::string> arquivo = linhas(e.arquivo_de_log);
    const std::size_t erro = posicao(arquivo, "ERRO DURANTE O PROCESSAMENTO:");
    ASSERT_LT(erro + 2, arquivo.size()) << e.arquivo_de_log;
    EXPECT_EQ(arquivo[erro + 1], mensagem);
    // The diagnostic text, one message of several lines ending with a line break.
    const std::string diagnostico = juntar({arquivo.begin() + long(erro) + 2, arquivo.end()}) + "\n";
    EXPECT_EQ(diagnostico.rfind("Tipo: " + tipo + "\nMensagem: ", 0), 0u) << diagnostico;
    const std::size_t inicio = diagnostico.find("\nMensagem: ") + 11;
    const std::string linha_mensagem = diagnostico.substr(inicio, diagnostico.find('\n', inicio) - inicio);
    if (mensagem_do_tipo.empty())
        EXPECT_FALSE(linha_mensagem.empty()) << diagnostico;
    else
        EXPECT_EQ(linha_mensagem, mensagem_do_tipo) << diagnostico;
    EXPECT_NE(diagnostico.find("\nPilha de chamadas no lançamento:\n0# "), std::string::npos) << diagnostico;
    // The diagnostic ends with a line break: the file gets an empty line.
    EXPECT_TRUE(e.arquivo_de_log.ends_with("\n\n"));

    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    const std::size_t erro_na_caixa = posicao(caixa, "ERRO DURANTE O PROCESSAMENTO:");
    ASSERT_LT(erro_na_caixa + 2, caixa.size()) << e.caixa_de_texto;
    // Up to the error, the box and the file hold the same lines.
    EXPECT_EQ(std::vector<std::string>(caixa.begin(), caixa.begin() + long(erro_na_caixa)),
              std::vector<std::string>(arquivo.begin(), arquivo.begin() + long(erro)));
    EXPECT_EQ(caixa[erro_na_caixa + 1], mensagem);
    if (orientacao.empty()) {
        EXPECT_EQ(e.caixa_de_texto + "\n", juntar(arquivo) + "\n") << e.caixa_de_texto;
    } else {
        EXPECT_EQ(caixa.size(), erro_na_caixa + 3) << e.caixa_de_texto;
        EXPECT_EQ(caixa[erro_na_caixa + 2], orientacao);
        EXPECT_EQ(e.caixa_de_texto.find("Pilha de chamadas"), std::string::npos) << e.caixa_de_texto;
        EXPECT_EQ(e.caixa_de_texto.find("Tipo: "), std::string::npos) << e.caixa_de_texto;
    }
    EXPECT_EQ(posicao(caixa, "=== QRCode(s) encontrado(s) ==="), caixa.size());
    EXPECT_EQ(posicao(caixa, "Nenhum QRCode foi encontrado."), caixa.size());

    EXPECT_EQ(e.status.back(), "Status: Erro no processamento.");
    ASSERT_EQ(e.caixas.size(), 1u);
    EXPECT_EQ(e.caixas[0].texto, "Ocorreu um erro:\n" + mensagem + (orientacao.empty() ? "" : "\n\n" + orientacao));
    EXPECT_EQ(e.caixas[0].titulo, "Erro");
    EXPECT_EQ(e.caixas[0].estilo & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), long(wxOK | wxICON_ERROR));
}

TEST_F(Processamento, ArquivoRemovidoDepoisDeEscolhido) {
    const auto pdf = pdf_com("some.pdf", {{"nunca lido"}});
    const Execucao e = executar(pdf, [&] { std::filesystem::remove(pdf); });
    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    ASSERT_EQ(e.caixas.size(), 1u);
    EXPECT_EQ(e.caixas[0].pai, &*janela);
    ASSERT_GE(caixa.size(), 5u);
    EXPECT_TRUE(comeca_com(caixa, cabecalho(pdf)));
    EXPECT_EQ(caixa[3], "ERRO DURANTE O PROCESSAMENTO:");
    // The next step names the file and the folder it was in.
    conferir_relatorio_de_erro(e, "O arquivo PDF não foi encontrado.", "extrator::ErroArquivoNaoEncontrado",
                               "O arquivo PDF não foi encontrado.",
                               "O arquivo \"some.pdf\" não está mais em " + pasta.caminho().string() +
                                   ": ele pode ter sido movido, renomeado ou apagado. Selecione-o de novo.");
    // The stack, in the file, is the throw's, inside the scan.
    EXPECT_NE(e.arquivo_de_log.find("extrair_qrcode_do_pdf"), std::string::npos) << e.arquivo_de_log;
    EXPECT_EQ(e.status, (std::vector<std::string>{"Status: Iniciando processamento...",
                                                  "Status: Erro no processamento."}));
    esperar_ocioso();
}

TEST_F(Processamento, ArquivoQueOMuPDFNaoAbre) {
    const auto pdf = pasta / "quebrado.pdf";
    escrever_arquivo(pdf, "isto não é um PDF, só texto com a extensão errada\n");
    const Execucao e = executar(pdf);
    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    ASSERT_GE(caixa.size(), 6u);
    EXPECT_TRUE(comeca_com(caixa, cabecalho(pdf)));
    EXPECT_EQ(caixa[3], "Abrindo PDF...");
    EXPECT_EQ(caixa[4], "ERRO DURANTE O PROCESSAMENTO:");
    EXPECT_EQ(caixa[5], MSG_NAO_E_PDF);
    // MuPDF's own failure, in the file, also once the person's message says it in Portuguese;
    // the box says what to do about a file that is no PDF.
    conferir_relatorio_de_erro(e, caixa[5], "extrator::pdf::ErroMuPDF", "no objects found",
                               "Se o arquivo veio por e-mail ou de um site, baixe-o de novo: o que foi salvo pode "
                               "ser uma página da web ou outro tipo de documento com o nome terminado em .pdf.");
    EXPECT_EQ(posicao(caixa, "PDF fechado."), caixa.size());
    esperar_ocioso();
}

TEST_F(Processamento, FalhaNumaPaginaPosteriorDescartaOsCodigos) {
    // Page 1 holds a code; page 2 does not load.
    const auto pdf = pdf_com("falha.pdf", {{"descartado"}, {}}, 1);

    const Execucao e = executar(pdf);
    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    EXPECT_TRUE(comeca_com(caixa, cabecalho(pdf)));
    EXPECT_EQ(caixa[4], "PDF aberto com sucesso. Total de páginas: 2");
    const std::size_t fechado = posicao(caixa, "PDF fechado.");
    EXPECT_LT(posicao(caixa, "Processando página 2 de 2..."), fechado);
    ASSERT_LT(fechado + 1, caixa.size());
    EXPECT_EQ(caixa[fechado + 1], "ERRO DURANTE O PROCESSAMENTO:");
    EXPECT_TRUE(caixa[fechado + 2].starts_with("A página 2 ")) << caixa[fechado + 2];
    conferir_relatorio_de_erro(e, caixa[fechado + 2], "extrator::pdf::ErroMuPDF", "",
                               "Baixe o arquivo de novo ou peça uma nova cópia a quem o enviou; se ele abre no seu "
                               "leitor de PDF, salve uma cópia por ele (Imprimir → Salvar como PDF) e selecione a "
                               "cópia.");
    EXPECT_EQ(e.status, (std::vector<std::string>{"Status: Iniciando processamento...",
                                                  "Status: Processando página 1 de 2...",
                                                  "Status: Processando página 2 de 2...",
                                                  "Status: Erro no processamento."}));
    esperar_ocioso();
}

// A code whose text holds control characters: the box shows the whole report, with the
// characters as control pictures; the file keeps the text's bytes.
TEST_F(Processamento, TextoComNULApareceInteiroNaCaixa) {
    const std::string texto("antes\0depois\x01", 13);
    const auto pdf = pdf_com("texto-com-nul.pdf", {{texto}});
    const Execucao e = executar(pdf);
    EXPECT_TRUE(termina_com(linhas(e.caixa_de_texto),
                            {"PDF fechado.", "", "=== QRCode(s) encontrado(s) ===", "Página: 1",
                             "Origem: renderização da página", "Conteúdo:", "antes\u2400depois\u2401", HIFENS}))
        << e.caixa_de_texto;
    EXPECT_TRUE(comeca_com(linhas(e.caixa_de_texto), cabecalho(pdf)));
    const std::string arquivo = ler_arquivo(arquivo_log());
    EXPECT_NE(arquivo.find(no_arquivo_de_log("Conteúdo:\n" + texto + "\n" + HIFENS + "\n")), std::string::npos);
    EXPECT_EQ(e.status.back(), "Status: Concluído. 1 QRCode(s) encontrado(s).");
}

// MuPDF quotes a name of the file in its message; its bytes are no UTF-8. The line still
// reaches the box and the file, each stray byte as U+FFFD.
TEST_F(Processamento, MensagemDoMuPDFComBytesDoArquivo) {
    PdfFixture pdf;
    const int p = pdf.nova_pagina();
    ImagemFixture imagem = ImagemFixture::cor_desconhecida();
    imagem.espaco_de_cor = "Cor\xE7\xE3o";  // "Cor" and "ção" in Latin-1
    pdf.adicionar_imagem(p, imagem, 20, 20, 60, 60);
    const std::filesystem::path caminho = pasta / "nome latino.pdf";
    pdf.salvar(caminho.string());

    const Execucao e = executar(caminho);
    const std::string linha = "  Erro ao processar imagem embutida: A imagem usa um espaço de cores desconhecido: Cor\uFFFD\uFFFDo";
    const std::vector<std::string> caixa = linhas(e.caixa_de_texto);
    EXPECT_NE(posicao(caixa, linha), caixa.size()) << e.caixa_de_texto;
    EXPECT_NE(ler_arquivo(arquivo_log()).find(no_arquivo_de_log(linha + "\n")), std::string::npos);
    EXPECT_EQ(ler_arquivo(arquivo_log()), no_arquivo_de_log(e.caixa_de_texto + "\n"));
}

TEST_F(Processamento, DuasExecucoesSeguidas) {
    const auto primeiro = pdf_com("primeiro.pdf", {{}});
    const auto segundo = pdf_com("segundo.pdf", {{"da segunda"}});
    const Execucao a = executar(primeiro);
    esperar_ocioso();
    const Execucao b = executar(segundo);
    esperar_ocioso();
    // The box holds the second run only; the file both, each from its line of equals signs.
    EXPECT_TRUE(comeca_com(linhas(b.caixa_de_texto), cabecalho(segundo)));
    EXPECT_EQ(b.caixa_de_texto.find(primeiro.string()), std::string::npos);
    EXPECT_EQ(ler_arquivo(arquivo_log()), no_arquivo_de_log(a.caixa_de_texto + "\n" + b.caixa_de_texto + "\n"));
    EXPECT_EQ(b.status.front(), "Status: Iniciando processamento...");
    EXPECT_EQ(b.status.back(), "Status: Concluído. 1 QRCode(s) encontrado(s).");
}

} // namespace
} // namespace extrator::teste
