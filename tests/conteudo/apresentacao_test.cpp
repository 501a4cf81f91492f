// What a person and a program read of a code's content: the one-line description, the
// details pane's text, the JSON object and the CSV columns.
#include <gtest/gtest.h>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/apresentacao.hpp"
#include "conteudo/exportacao.hpp"
#include "conteudo/leitor_json.hpp"

namespace extrator::teste {
namespace {

using namespace conteudo;

const std::string PIX = pix_estatico("11222333000181", "EMPRESA LTDA", "BELO HORIZONTE", "10.00");

std::string trocar(std::string s, const std::string& de, const std::string& para) {
    const auto i = s.find(de);
    EXPECT_NE(i, std::string::npos) << de;
    return s.replace(i, de.size(), para);
}

std::string nfce(const std::string& chave43, const std::string& ambiente) {
    return "https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp?p=" + chave_com_dv(chave43) + "|2|" +
           ambiente + "|1|3a8d1c2f9b";
}

const std::string CHAVE_AM = "1320010114401200015265123123456789112345678";

TEST(Descricao, UmaLinhaPorCaso) {
    std::vector<std::string> iban_errado = linhas_qrbill_exemplo();
    iban_errado[3] = "CH4431999123000889013";
    struct Caso {
        std::string texto;
        PresencaDoRecebedor recebedor;
        std::string descricao;
    };
    const auto sem = PresencaDoRecebedor::sem_como_dizer;
    const Caso casos[] = {
        {PIX, sem, "PIX · EMPRESA LTDA · BELO HORIZONTE · R$ 10,00 · verificado"},
        {PIX, PresencaDoRecebedor::aparece, "PIX · EMPRESA LTDA · BELO HORIZONTE · R$ 10,00 · verificado"},
        {PIX, PresencaDoRecebedor::nao_aparece,
         "PIX · EMPRESA LTDA · BELO HORIZONTE · R$ 10,00 · verificado · o recebedor do PIX não aparece no texto do "
         "documento"},
        {pix_estatico("fulano@exemplo.com", "FULANO", "SAO PAULO"), sem, "PIX · FULANO · SAO PAULO · verificado"},
        {pix_estatico("12345678909", "FULANO", "RECIFE", "1234567.8"), sem,
         "PIX · FULANO · RECIFE · R$ 1.234.567,80 · verificado"},
        {trocar(PIX, "540510.00", "540590.00"), sem,
         "Atenção: o código PIX não confere (CRC); não pague sem confirmar com quem o enviou. PIX · EMPRESA LTDA · "
         "BELO HORIZONTE · R$ 90,00"},
        {pix_estatico("11222333000182", "EMPRESA LTDA", "BELO HORIZONTE"), sem,
         "Atenção: o código PIX não confere (chave); não pague sem confirmar com quem o enviou. PIX · EMPRESA LTDA · "
         "BELO HORIZONTE"},
        {nfce(CHAVE_AM, "2"), sem, "NFC-e · AM · CNPJ 01.144.012/0001-52 · nº 123.456.789 · série 123 · homologação"},
        {nfce(CHAVE_AM, "1"), sem, "NFC-e · AM · CNPJ 01.144.012/0001-52 · nº 123.456.789 · série 123"},
        {"https://www.sefaz.am.gov.br/?p=" + CHAVE_AM + "5|2|1", sem,
         "Atenção: o código da NFC-e não confere (dígito verificador); consulte a chave de acesso no portal da "
         "Fazenda antes de confiar no documento. NFC-e · AM · CNPJ 01.144.012/0001-52 · nº 123.456.789 · série 123"},
        {"https://dfe-portal.svrs.rs.gov.br/mdfe/QRCode?chMDFe=" +
             chave_com_dv("4224080258297500010958001000000015190876543") + "&tpAmb=1",
         sem, "MDF-e · SC · CNPJ 02.582.975/0001-09 · nº 15 · série 1"},
        {"https://dfe-portal.svrs.rs.gov.br/cte/qrCode?chCTe=" +
             chave_com_dv("4324051122233300018167001000000077112345678") + "&tpAmb=1",
         sem, "CT-e OS · RS · CNPJ 11.222.333/0001-81 · nº 77 · série 1"},
        {qrbill(linhas_qrbill_exemplo()), sem, "QR-bill · CHF 1 949,75 · Robert Schneider AG"},
        {qrbill(iban_errado), sem,
         "Atenção: o QR-bill não confere (IBAN); não pague sem confirmar com quem o enviou. QR-bill · CHF 1 949,75 · "
         "Robert Schneider AG"},
        {"https://WWW.Exemplo.com.br:8080/caminho?x=1", sem, "Link · www.exemplo.com.br"},
        {"Olá, mundo", sem, "Texto"},
    };
    for (const auto& caso : casos) {
        const Conteudo c = analisar(caso.texto);
        EXPECT_EQ(descricao(c, caso.recebedor), caso.descricao) << caso.texto;
        EXPECT_EQ(colunas_csv(c, caso.recebedor).descricao, caso.descricao);
        EXPECT_EQ(caso.descricao.find('\n'), std::string::npos);
    }
}

TEST(Detalhes, CamposPorExtensoEVereditos) {
    EXPECT_EQ(detalhes(analisar(PIX), PresencaDoRecebedor::nao_aparece),
              "Tipo: PIX\n"
              "Recebedor: EMPRESA LTDA\n"
              "Cidade: BELO HORIZONTE\n"
              "Valor: R$ 10,00\n"
              "Moeda: real (BRL)\n"
              "Chave PIX: 11.222.333/0001-81\n"
              "Tipo de chave: CNPJ\n"
              "Identificador (txid): ***\n"
              "Categoria (MCC): 0000\n"
              "País: BR\n"
              "CRC: " + PIX.substr(PIX.size() - 4) + "\n"
              "Verificação (CRC): confere\n"
              "Verificação (chave): confere\n"
              "Verificação (país): confere\n"
              "Recebedor no documento: não aparece no texto da página: confira a quem o PIX paga antes de pagar\n");
    const std::string alterado = trocar(PIX, "540510.00", "540590.00");
    const std::string texto = detalhes(analisar(alterado));
    EXPECT_TRUE(texto.starts_with("Atenção: o código PIX não confere (CRC); não pague sem confirmar com quem o "
                                  "enviou.\nTipo: PIX\n"))
        << texto;
    EXPECT_NE(texto.find("\nVerificação (CRC): O CRC não confere: o código traz " +
                         alterado.substr(alterado.size() - 4) + ", o calculado é " +
                         crc_independente(alterado.substr(0, alterado.size() - 4)) + "\n"),
              std::string::npos)
        << texto;
}

// The object read back by a strict JSON reader, whatever the code holds: quotes, backslashes,
// line breaks and controls in its fields.
TEST(ConteudoEmJson, ObjetoDeCadaTipo) {
    struct Caso {
        std::string texto;
        PresencaDoRecebedor recebedor;
        std::string tipo;
        std::optional<bool> valido;
        std::size_t problemas;
        std::vector<std::pair<std::string, std::string>> campos;
    };
    std::vector<std::string> bill = linhas_qrbill_exemplo();
    bill[29] = "Fatura \"12\"\t\\ \x01 fim";
    const auto sem = PresencaDoRecebedor::sem_como_dizer;
    const Caso casos[] = {
        {PIX, PresencaDoRecebedor::aparece, "pix", true, 0,
         {{"recebedor", "EMPRESA LTDA"}, {"valor", "10.00"}, {"chave", "11222333000181"}, {"txid", "***"},
          {"cidade", "BELO HORIZONTE"}, {"recebedor_no_documento", "sim"}}},
        {trocar(PIX, "540510.00", "540590.00"), PresencaDoRecebedor::nao_aparece, "pix", false, 1,
         {{"valor", "90.00"}, {"recebedor_no_documento", "não"}}},
        {pix_estatico("x@y.com", "NOME \"ASPAS\" \\", "CIDADE"), sem, "pix", true, 0,
         {{"recebedor", "NOME \"ASPAS\" \\"}}},
        {nfce(CHAVE_AM, "2"), sem, "nfce", true, 0,
         {{"cnpj", "01144012000152"}, {"modelo", "65"}, {"serie", "123"}, {"numero", "123456789"},
          {"ambiente", "homologacao"}, {"uf", "AM"}}},
        {qrbill(bill), sem, "qrbill", true, 0,
         {{"iban", "CH4431999123000889012"}, {"moeda", "CHF"}, {"valor", "1949.75"},
          {"referencia", "210000000003139471430009017"}, {"mensagem", "Fatura \"12\"\t\\ \x01 fim"}}},
        {"https://exemplo.com/a?b=\"c\"", sem, "url", std::nullopt, 0, {{"host", "exemplo.com"}}},
        {"linha 1\nlinha \"2\"", sem, "texto", std::nullopt, 0, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const Conteudo c = analisar(caso.texto);
        const std::string json = conteudo_em_json(c, caso.recebedor);
        EXPECT_EQ(json.find('\n'), std::string::npos);
        const ValorJson v = ler_json(json);
        ASSERT_EQ(v.objeto().size(), 4u) << json;
        EXPECT_EQ(v.objeto()[0].first, "tipo");
        EXPECT_EQ(v["tipo"].texto(), caso.tipo);
        if (caso.valido)
            EXPECT_EQ(v["valido"].booleano(), *caso.valido);
        else
            EXPECT_TRUE(v["valido"].nulo());
        ASSERT_EQ(v["problemas"].lista().size(), caso.problemas) << json;
        for (std::size_t i = 0; i < caso.problemas; ++i) EXPECT_EQ(v["problemas"].lista()[i].texto(), c.problemas()[i]);
        for (const auto& [k, valor] : caso.campos) EXPECT_EQ(v["campos"][k].texto(), valor) << k;
        EXPECT_EQ(v["campos"].objeto().size(), c.campos.size() + (caso.recebedor != sem)) << json;

        const ColunasCsv csv = colunas_csv(c, caso.recebedor);
        EXPECT_EQ(csv.tipo, caso.tipo);
        EXPECT_EQ(csv.valido, caso.valido ? (*caso.valido ? "true" : "false") : "");
    }
}

} // namespace
} // namespace extrator::teste
