// The PIX receiver's name against a page's text: case, accents and punctuation evened out,
// and a hint only when the page has words and none of the name's is among them.
#include <gtest/gtest.h>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/conteudo.hpp"
#include "conteudo/recebedor.hpp"

namespace extrator::teste {
namespace {

using namespace conteudo;

TEST(Recebedor, TextoComparavel) {
    const std::pair<std::string, std::string> casos[] = {
        {"São João-d'El Rei", "SAO JOAO D EL REI"},
        {"  Açúcar & Café  Ltda. ", "ACUCAR CAFE LTDA"},
        {"Sa\xCC\x83o Jo\xCC\x81se\xCC\x81", "SAO JOSE"},  // combining marks, as some PDFs carry them
        {"Straße Œuvre Łódź ÆØÅ", "STRASSE OEUVRE LODZ AEOA"},
        {"\xEF\xAC\x81nanceira of\xEF\xAC\x82ine", "FINANCEIRA OFFLINE"},  // ligatures fi, fl
        {"CNPJ: 11.222.333/0001-81", "CNPJ 11 222 333 0001 81"},
        {"linha\nquebrada\tpor\r\ncontroles", "LINHA QUEBRADA POR CONTROLES"},
        {"bytes \xFF\xFE inválidos", "BYTES INVALIDOS"},
        {"", ""},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(texto_comparavel(texto), esperado) << texto;
}

TEST(Recebedor, NomeNoTexto) {
    const std::string boleto = "Beneficiário\nMercadinho São José Ltda\nCNPJ 11.222.333/0001-81\n"
                               "Local de pagamento: pagável em qualquer banco\nPagador: Maria Souza\n";
    struct Caso {
        std::string nome;
        std::string pagina;
        PresencaDoRecebedor esperado;
    };
    const auto sim = PresencaDoRecebedor::aparece;
    const auto nao = PresencaDoRecebedor::nao_aparece;
    const auto sem = PresencaDoRecebedor::sem_como_dizer;
    const Caso casos[] = {
        {"MERCADINHO SAO JOSE LTDA", boleto, sim},
        {"Mercadinho São José", boleto, sim},
        {"MERCADINHO S JOSE", boleto, sim},
        {"MERCADINHO SAO JOSE COME", boleto, sim},  // the 25 characters cut the last word ...
        {"SUPERMERCADO ALVORADA COM", boleto, nao},  // ... and no word of this one is there
        {"FULANO DE TAL", boleto, nao},
        {"GOLPE PAGAMENTOS LTDA", boleto, nao},  // "pagamento" is printed on every boleto
        {"BANCO DIGITAL", "Pague no banco digital", sim},
        {"JOSE", boleto, sim},
        {"ANA", "Pagador: Ana Maria", sim},
        {"ANA", "Banana: valor R$ 3,00", nao},  // three letters count only as a whole word
        {"MERCADO", "MERCADOPAGO.COM", sim},  // four or more, inside run-together words
        {"MERCA DINHO", "Mer ca di nho", sim},  // letters spaced out by the layout
        {"LTDA ME", boleto, sem},  // nothing in the name says whose it is
        {"MERCADINHO SAO JOSE", "", sem},  // a scanned page: no text to compare
        {"MERCADINHO SAO JOSE", "12/01/2027 R$ 10,00", sem},
        // Letters MuPDF could not map back, and a page that is no bill: no word to go by.
        {"MERCADINHO SAO JOSE", "Qxv Lrpt Zmkw Wwq 3$#", sem},
        {"MERCADINHO SAO JOSE", "Relatório anual da diretoria", sem},
        {"MERCADINHO SAO JOSE", "Pague com PIX", nao},
        {"", boleto, sem},
    };
    for (const auto& caso : casos) EXPECT_EQ(nome_no_texto(caso.nome, caso.pagina), caso.esperado) << caso.nome;
}

// Only a PIX has a receiver to look for.
TEST(Recebedor, SoDeUmPix) {
    const std::string pagina = "Beneficiário: EMPRESA EXEMPLO";
    EXPECT_EQ(recebedor_no_texto(analisar(pix_estatico("12345678909", "EMPRESA EXEMPLO", "RECIFE")), pagina),
              PresencaDoRecebedor::aparece);
    EXPECT_EQ(recebedor_no_texto(analisar(pix_estatico("12345678909", "OUTRA PESSOA", "RECIFE")), pagina),
              PresencaDoRecebedor::nao_aparece);
    EXPECT_EQ(recebedor_no_texto(analisar("https://exemplo.com/OUTRA"), pagina), PresencaDoRecebedor::sem_como_dizer);
    EXPECT_EQ(recebedor_no_texto(analisar("OUTRA PESSOA"), pagina), PresencaDoRecebedor::sem_como_dizer);
}

} // namespace
} // namespace extrator::teste
