// Real documents and a boleto made here, end to end: every code of the shared real PDFs gets
// its kind, fields and verdicts (each against the test's own sums), the receiver's name is
// found in the real pages' text, and a boleto whose QR pays someone else raises the hint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/apresentacao.hpp"
#include "conteudo/exportacao.hpp"
#include "conteudo/leitor_json.hpp"
#include "conteudo/recebedor.hpp"
#include "scan/apoio_varredura.hpp"
#include "pdf/texto_da_pagina.hpp"

namespace extrator::teste {
namespace {

using namespace conteudo;

const std::filesystem::path CORPUS = EXTRATOR_CORPUS_DIR;

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> l;
    std::size_t i = 0;
    while (true) {
        const auto fim = texto.find('\n', i);
        l.push_back(texto.substr(i, fim - i));
        if (!l.back().empty() && l.back().back() == '\r') l.back().pop_back();
        if (fim == std::string::npos) return l;
        i = fim + 1;
    }
}

std::string valor(const Conteudo& c, const std::string& chave) {
    const Campo* f = c.campo(chave);
    return f ? f->valor : "<ausente>";
}

bool falhou(const Conteudo& c, const std::string& nome) {
    for (const auto& v : c.verificacoes)
        if (v.nome == nome && !v.confere) return true;
    return false;
}

// The parameter's value in an address, read by the test itself.
std::string parametro(const std::string& url, const std::string& nome) {
    const auto i = url.find(nome + "=");
    if (i == std::string::npos) return {};
    return url.substr(i + nome.size() + 1, url.find_first_of("&#|", i) - i - nome.size() - 1);
}

// What the test expects of one QR-bill text, each check by its own sums.
void conferir_qrbill(const std::string& texto, const Conteudo& c) {
    const auto l = linhas(texto);
    ASSERT_GE(l.size(), 31u);
    EXPECT_EQ(c.tipo, Tipo::qrbill);
    EXPECT_EQ(valor(c, "iban"), l[3]);
    EXPECT_EQ(valor(c, "credor"), l[5]);
    EXPECT_EQ(valor(c, "moeda"), l[19]);
    EXPECT_EQ(valor(c, "valor"), l[18].empty() ? "<ausente>" : l[18]);
    EXPECT_EQ(valor(c, "devedor"), l[21].empty() ? "<ausente>" : l[21]);
    EXPECT_EQ(valor(c, "tipo_referencia"), l[27]);
    EXPECT_EQ(valor(c, "referencia"), l[28].empty() ? "<ausente>" : l[28]);
    EXPECT_EQ(falhou(c, "IBAN"), !iban_independente(l[3]));
    const int iid = std::stoi(l[3].substr(4, 5));
    const bool qr_iban = iid >= 30000 && iid <= 31999;
    bool referencia_certa = false;
    if (l[27] == "QRR")
        referencia_certa = qr_iban && l[28].size() == 27 && mod10_independente(l[28].substr(0, 26)) == l[28][26] - '0';
    else if (l[27] == "SCOR")
        referencia_certa = !qr_iban && rf_independente(l[28]);
    else if (l[27] == "NON")
        referencia_certa = !qr_iban && l[28].empty();
    EXPECT_EQ(falhou(c, "referência"), !referencia_certa);
}

// And of one tax document's address.
void conferir_documento_fiscal(const std::string& texto, const std::string& chave, Tipo tipo, const Conteudo& c) {
    EXPECT_EQ(c.tipo, tipo);
    ASSERT_EQ(chave.size(), 44u);
    EXPECT_EQ(valor(c, "chave"), chave);
    EXPECT_EQ(valor(c, "modelo"), chave.substr(20, 2));
    EXPECT_EQ(valor(c, "cnpj"), chave.substr(6, 14));
    EXPECT_EQ(valor(c, "serie"), std::to_string(std::stoi(chave.substr(22, 3))));
    EXPECT_EQ(valor(c, "numero"), std::to_string(std::stol(chave.substr(25, 9))));
    EXPECT_EQ(valor(c, "ambiente"), parametro(texto, "tpAmb") == "1" ? "producao" : "homologacao");
    EXPECT_NE(valor(c, "uf"), "<ausente>");
    EXPECT_NE(valor(c, "portal"), "<ausente>");
    EXPECT_EQ(falhou(c, "dígito verificador"), dv_chave_independente(chave.substr(0, 43)) != chave[43] - '0');
    EXPECT_EQ(falhou(c, "CNPJ do emitente"), !cnpj_independente(chave.substr(6, 14)));
}

TEST(DocumentosReais, CadaCodigoComTipoCamposEVereditos) {
    const auto verdade = CORPUS / "truth.json";
    if (!std::filesystem::exists(verdade)) GTEST_SKIP() << "Corpus ausente: " << verdade;
    const ValorJson documentos = ler_json(ler(verdade));
    int qrbills = 0, fiscais = 0, outros = 0;
    for (const auto& [nome, doc] : documentos.objeto()) {
        for (const auto& t : doc["texts"].lista()) {
            const std::string& texto = t.texto();
            SCOPED_TRACE(nome);
            const Conteudo c = analisar(texto);
            // The JSON object of every real code is JSON, and says the same as the library.
            const ValorJson json = ler_json(conteudo_em_json(c));
            EXPECT_EQ(json["tipo"].texto(), nome_do_tipo(c.tipo));
            EXPECT_EQ(json["problemas"].lista().size(), c.problemas().size());
            EXPECT_FALSE(descricao(c).empty());
            const std::pair<const char*, Tipo> parametros[] = {
                {"chMDFe", Tipo::mdfe}, {"chCTe", Tipo::cte}, {"chNFe", Tipo::nfe}, {"chBPe", Tipo::bpe}};
            bool fiscal = false;
            for (const auto& [p, tipo] : parametros) {
                const std::string chave = parametro(texto, p);
                if (chave.empty()) continue;
                fiscal = true;
                conferir_documento_fiscal(texto, chave, tipo, c);
            }
            if (texto.starts_with("SPC\n")) {
                ++qrbills;
                conferir_qrbill(texto, c);
            } else if (fiscal) {
                ++fiscais;
            } else {
                ++outros;
                EXPECT_EQ(c.tipo, texto.starts_with("https://") ? Tipo::url : Tipo::texto) << texto;
            }
        }
    }
    std::cout << "Códigos reais: " << qrbills << " QR-bills, " << fiscais << " documentos fiscais, " << outros
              << " outros\n";
    EXPECT_GE(qrbills, 10);
    EXPECT_GE(fiscais, 2);
}

// Each page's text of a real document.
std::vector<std::string> textos_das_paginas(const std::filesystem::path& arquivo) {
    pdf::Contexto ctx;
    const auto doc = pdf::Documento::abrir(ctx, arquivo.string());
    std::vector<std::string> textos;
    for (int i = 0; i < doc.contar_paginas(); ++i) textos.push_back(pdf::texto_da_pagina(doc.carregar_pagina(i)));
    return textos;
}

std::string em_grupos_de_quatro(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 4) out += (i ? " " : "") + s.substr(i, 4);
    return out;
}

// The receiver's name against the real pages' text: whom a real QR-bill pays is printed on
// the page that prints its IBAN, and the same comparison that the PIX hint makes finds it
// there on every bill; every page that has a PIX finds its receiver; the real boleto's
// beneficiary is found on it, and another receiver is not.
TEST(DocumentosReais, RecebedorNaoAlarmaNosDocumentosReais) {
    const auto verdade = CORPUS / "truth.json";
    if (!std::filesystem::exists(verdade)) GTEST_SKIP() << "Corpus ausente: " << verdade;
    const ValorJson documentos = ler_json(ler(verdade));
    int comparados = 0, alarmes = 0;
    for (const auto& [nome, doc] : documentos.objeto()) {
        const auto arquivo = CORPUS / (nome + ".pdf");
        if (doc["texts"].lista().empty() || !std::filesystem::exists(arquivo)) continue;
        SCOPED_TRACE(nome);
        const auto paginas = textos_das_paginas(arquivo);
        for (const auto& t : doc["texts"].lista()) {
            const Conteudo c = analisar(t.texto());
            if (c.tipo == Tipo::pix) {
                for (const auto& pagina : paginas) {
                    ++comparados;
                    alarmes += recebedor_no_texto(c, pagina) == PresencaDoRecebedor::nao_aparece;
                }
            }
            if (c.tipo != Tipo::qrbill) continue;
            const std::string iban = em_grupos_de_quatro(valor(c, "iban"));
            bool achou_a_pagina = false;
            for (const auto& pagina : paginas) {
                if (pagina.find(iban) == std::string::npos) continue;
                achou_a_pagina = true;
                ++comparados;
                const bool alarme = nome_no_texto(valor(c, "credor"), pagina) != PresencaDoRecebedor::aparece;
                EXPECT_FALSE(alarme) << valor(c, "credor") << "\n" << pagina;
                alarmes += alarme;
            }
            EXPECT_TRUE(achou_a_pagina) << iban;
        }
    }
    std::cout << "Recebedor contra o texto das páginas reais: " << comparados << " comparações, " << alarmes
              << " alarmes\n";
    EXPECT_GE(comparados, 15);
    EXPECT_EQ(alarmes, 0);

    const auto boleto = CORPUS / "neg_br_lb_c6_boleto.pdf";
    if (!std::filesystem::exists(boleto)) GTEST_SKIP() << "Corpus ausente: " << boleto;
    const std::string pagina = textos_das_paginas(boleto).at(0);
    EXPECT_EQ(recebedor_no_texto(analisar(pix_estatico("99999999000191", "ACME", "CIDADE", "0.66")), pagina),
              PresencaDoRecebedor::aparece);
    EXPECT_EQ(recebedor_no_texto(analisar(pix_estatico("12345678909", "JOAO GOLPISTA", "CIDADE", "0.66")), pagina),
              PresencaDoRecebedor::nao_aparece);
}

// A boleto of one page, its beneficiary printed and a PIX code drawn below: the real scan
// reads the code, the page's text comes from MuPDF, and the description says whether the
// code pays the one the boleto names.
TEST(BoletoFeito, CodigoDeOutroRecebedorLevantaAPista) {
    struct Caso {
        const char* nome;
        std::string recebedor;
        PresencaDoRecebedor esperado;
    };
    const Caso casos[] = {
        {"DoBeneficiario", "PADARIA BOM PAO LTDA", PresencaDoRecebedor::aparece},
        {"NomeAbreviado", "PAD BOM PAO", PresencaDoRecebedor::aparece},
        {"DeOutraPessoa", "CARLOS ALBERTO NUNES", PresencaDoRecebedor::nao_aparece},
        {"DeOutraEmpresa", "PAGAMENTOS RAPIDOS", PresencaDoRecebedor::nao_aparece},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string pix = pix_estatico("11222333000181", caso.recebedor, "CURITIBA", "152.30");
        ArquivoTemporario arq(std::string("boleto_") + caso.nome + ".pdf");
        PdfFixture f;
        const int p = f.nova_pagina();
        f.definir_recurso(p, "Font", "F1",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        f.adicionar_conteudo(p, "BT /F1 7 Tf 8 190 Td (Benefici\\341rio) Tj 0 -9 Td (Padaria Bom P\\343o Ltda) Tj "
                                "0 -9 Td (CNPJ 11.222.333/0001-81) Tj 0 -9 Td (Local de pagamento: pag\\341vel em "
                                "qualquer banco) Tj 0 -9 Td (Vencimento 10/02/2027   Valor R$ 152,30) Tj ET");
        // At most 41 modules (version 6): the encoder's larger codes are not read back by
        // the detector even as clean pictures.
        const cv::Mat modulos = qr_modulos(pix);
        ASSERT_LE(modulos.cols, 41);
        f.desenhar_qr_vetorial(p, modulos, 40, 62, 2.5f);
        f.salvar(arq.caminho());

        const Execucao e = varrer(arq.caminho(), 1);
        ASSERT_FALSE(e.falhou) << e.erro;
        ASSERT_EQ(e.resultados.size(), 1u);
        EXPECT_EQ(e.resultados[0].texto, pix);
        pdf::Contexto ctx;
        const auto doc = pdf::Documento::abrir(ctx, arq.caminho());
        const std::string pagina = pdf::texto_da_pagina(doc.carregar_pagina(e.resultados[0].pagina - 1));
        const Conteudo c = analisar(e.resultados[0].texto);
        EXPECT_EQ(c.valido(), true);
        const PresencaDoRecebedor presenca = recebedor_no_texto(c, pagina);
        EXPECT_EQ(presenca, caso.esperado) << pagina;
        const std::string esperada = "PIX · " + caso.recebedor + " · CURITIBA · R$ 152,30 · verificado" +
                                     (caso.esperado == PresencaDoRecebedor::nao_aparece
                                          ? " · o recebedor do PIX não aparece no texto do documento"
                                          : "");
        EXPECT_EQ(descricao(c, presenca), esperada);
    }
}

} // namespace
} // namespace extrator::teste
