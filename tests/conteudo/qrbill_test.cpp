// The Swiss QR-bill: the elements by position, the IBAN and the reference checked, each
// verdict against the test's own sums.
#include <gtest/gtest.h>

#include <set>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/conteudo.hpp"

namespace extrator::teste {
namespace {

using conteudo::analisar;
using conteudo::Conteudo;
using conteudo::Tipo;

std::set<std::string> falhas(const Conteudo& c) {
    std::set<std::string> nomes;
    for (const auto& v : c.verificacoes)
        if (!v.confere) nomes.insert(v.nome);
    return nomes;
}

std::string campo(const Conteudo& c, const std::string& k) {
    const auto* f = c.campo(k);
    return f ? f->valor : "<ausente>";
}

using Linhas = std::vector<std::string>;

// The example bill with some elements replaced: {position, new value}.
Linhas com(std::initializer_list<std::pair<std::size_t, std::string>> trocas, Linhas l = linhas_qrbill_exemplo()) {
    for (const auto& [i, v] : trocas) l.at(i) = v;
    return l;
}

constexpr std::size_t IBAN = 3, VALOR = 18, MOEDA = 19, TIPO_REF = 27, REF = 28;
const std::string IBAN_COMUM = "CH9300762011623852957";

struct Caso {
    const char* nome;
    std::string texto;
    std::set<std::string> falhas;
    std::vector<std::pair<std::string, std::string>> campos;
};

std::vector<Caso> casos() {
    Linhas sem_devedor = linhas_qrbill_exemplo();
    for (std::size_t i = 20; i < 27; ++i) sem_devedor[i].clear();
    Linhas com_alternativas = linhas_qrbill_exemplo();
    com_alternativas.insert(com_alternativas.end(),
                            {"//S1/10/10201409/11/200701", "eBill/B/41010560425610173", "UV;UltraPay005;12345"});
    Linhas combinado = com({{4, "K"}, {6, "Rue du Lac 1268"}, {7, "2501 Biel"}, {8, ""}, {9, ""}});
    Linhas curto = linhas_qrbill_exemplo();
    curto.resize(20);
    return {
        {"ExemploDoPadrao", qrbill(linhas_qrbill_exemplo()), {},
         {{"iban", "CH4431999123000889012"}, {"credor", "Robert Schneider AG"},
          {"credor_endereco", "Rue du Lac 1268, 2501 Biel, CH"}, {"valor", "1949.75"}, {"moeda", "CHF"},
          {"devedor", "Pia-Maria Rutschmann-Schnyder"}, {"tipo_referencia", "QRR"},
          {"referencia", "210000000003139471430009017"}, {"mensagem", "Auftrag vom 15.06.2020"}}},
        {"ComCrLf", qrbill(linhas_qrbill_exemplo(), "\r\n"), {}, {{"credor", "Robert Schneider AG"}}},
        {"EnderecoCombinado", qrbill(combinado), {}, {{"credor_endereco", "Rue du Lac 1268, 2501 Biel, CH"}}},
        {"SemDevedorNemValor", qrbill(com({{VALOR, ""}}, sem_devedor)), {},
         {{"valor", "<ausente>"}, {"devedor", "<ausente>"}}},
        {"ComInformacaoEAlternativas", qrbill(com_alternativas), {},
         {{"informacao_cobranca", "//S1/10/10201409/11/200701"}}},
        {"Euro", qrbill(com({{MOEDA, "EUR"}})), {}, {{"moeda", "EUR"}}},
        {"Scor", qrbill(com({{IBAN, IBAN_COMUM}, {TIPO_REF, "SCOR"}, {REF, "RF18539007547034"}})), {},
         {{"referencia", "RF18539007547034"}, {"tipo_referencia", "SCOR"}}},
        {"SemReferencia", qrbill(com({{IBAN, IBAN_COMUM}, {TIPO_REF, "NON"}, {REF, ""}})), {},
         {{"referencia", "<ausente>"}}},
        {"IbanComUmAlgarismoTrocado", qrbill(com({{IBAN, "CH4431999123000889013"}})), {"IBAN"}, {}},
        {"IbanDeOutroPais", qrbill(com({{IBAN, "DE89370400440532013000"}})), {"IBAN", "referência"}, {}},
        {"ReferenciaQrComDigitoErrado", qrbill(com({{REF, "210000000003139471430009018"}})), {"referência"}, {}},
        {"ReferenciaQrCurta", qrbill(com({{REF, "21000000000313947143000901"}})), {"referência"}, {}},
        {"ReferenciaQrComIbanComum", qrbill(com({{IBAN, IBAN_COMUM}})), {"referência"}, {}},
        {"ScorComQrIban", qrbill(com({{TIPO_REF, "SCOR"}, {REF, "RF18539007547034"}})), {"referência"}, {}},
        {"ScorErrada", qrbill(com({{IBAN, IBAN_COMUM}, {TIPO_REF, "SCOR"}, {REF, "RF18539007547035"}})),
         {"referência"}, {}},
        {"NonComReferencia", qrbill(com({{IBAN, IBAN_COMUM}, {TIPO_REF, "NON"}})), {"referência"}, {}},
        {"TipoDeReferenciaDesconhecido", qrbill(com({{TIPO_REF, "ABC"}})), {"referência"}, {}},
        {"MoedaFranco", qrbill(com({{MOEDA, "USD"}})), {"moeda"}, {}},
        {"ValorComVirgula", qrbill(com({{VALOR, "1949,75"}})), {"valor"}, {{"valor", "<ausente>"}}},
        {"VersaoErrada", qrbill(com({{1, "0100"}})), {"estrutura"}, {}},
        {"SemFim", qrbill(com({{30, "END"}})), {"estrutura"}, {}},
        {"SemNomeDoCredor", qrbill(com({{5, ""}})), {"estrutura"}, {}},
        {"Cortado", qrbill(curto), {"estrutura"}, {}},
    };
}

TEST(QrBill, CadaCasoDaTabela) {
    for (const auto& caso : casos()) {
        SCOPED_TRACE(caso.nome);
        const Conteudo c = analisar(caso.texto);
        EXPECT_EQ(c.tipo, Tipo::qrbill);
        EXPECT_EQ(falhas(c), caso.falhas);
        for (const auto& [k, v] : caso.campos) EXPECT_EQ(campo(c, k), v) << k;
        // The IBAN's verdict as the test's own mod 97 gives it.
        const std::string iban = campo(c, "iban");
        if (iban.size() == 21 && (iban.starts_with("CH") || iban.starts_with("LI")))
            EXPECT_EQ(!falhas(c).contains("IBAN"), iban_independente(iban));
    }
}

// Every one-digit change of the reference, and of the IBAN, is caught, as the test's own
// sums say.
TEST(QrBill, QualquerAlgarismoTrocadoNaReferenciaOuNoIbanEhAcusado) {
    const Linhas base = linhas_qrbill_exemplo();
    for (const std::size_t elemento : {IBAN, REF}) {
        const std::string original = base[elemento];
        for (std::size_t i = 0; i < original.size(); ++i) {
            if (original[i] < '0' || original[i] > '9') continue;
            std::string s = original;
            s[i] = s[i] == '4' ? '1' : '4';
            const Conteudo c = analisar(qrbill(com({{elemento, s}})));
            EXPECT_EQ(c.valido(), false) << s;
            if (elemento == REF)
                EXPECT_EQ(!falhas(c).contains("referência"), mod10_independente(s.substr(0, 26)) == s[26] - '0') << s;
            else
                EXPECT_EQ(!falhas(c).contains("IBAN"), iban_independente(s)) << s;
        }
    }
}

TEST(QrBill, OutrosTextosNaoSaoQrBill) {
    for (const std::string texto : {"SPCX\n0200", "spc\n0200\n1", "Texto\nSPC", ""})
        EXPECT_NE(analisar(texto).tipo, Tipo::qrbill) << texto;
}

} // namespace
} // namespace extrator::teste
