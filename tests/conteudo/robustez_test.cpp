// Whatever a code holds (cut, altered, bytes that are not UTF-8), reading it gives a verdict
// and texts a person and a JSON reader can take, never an exception.
#include <gtest/gtest.h>

#include <random>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/apresentacao.hpp"
#include "conteudo/exportacao.hpp"
#include "conteudo/leitor_json.hpp"
#include "plataforma/utf8.hpp"

namespace extrator::teste {
namespace {

using namespace conteudo;

void conferir_saidas(const std::string& texto) {
    const Conteudo c = analisar(texto);
    const std::string d = descricao(c, PresencaDoRecebedor::nao_aparece);
    EXPECT_FALSE(d.empty());
    EXPECT_EQ(d.find('\n'), std::string::npos) << texto;
    // The texts carry what the code carries; when that is UTF-8, so are they, and the JSON
    // object reads back.
    if (plataforma::utf8_valido(texto)) {
        EXPECT_TRUE(plataforma::utf8_valido(d)) << texto;
        EXPECT_TRUE(plataforma::utf8_valido(detalhes(c))) << texto;
        EXPECT_NO_THROW(ler_json(conteudo_em_json(c))) << texto;
    }
    if (c.valido() == false) EXPECT_TRUE(d.starts_with("Atenção: ")) << d;
}

TEST(Robustez, PrefixosETrocasDeCadaTipo) {
    const std::string exemplos[] = {
        pix_estatico("fulano@exemplo.com.br", "JOÃO DA SILVA", "SÃO PAULO", "10.00"),
        "https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp?p=" +
            chave_com_dv("1320010114401200015265123123456789112345678") + "|2|1|1|3a8d1c2f9b",
        "https://dfe-portal.svrs.rs.gov.br/mdfe/QRCode?chMDFe=42240802582975000109580010000000151908765432&tpAmb=1",
        qrbill(linhas_qrbill_exemplo()),
    };
    std::mt19937 gerador(2027);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const auto& exemplo : exemplos) {
        SCOPED_TRACE(exemplo);
        for (std::size_t n = 0; n <= exemplo.size(); ++n) conferir_saidas(exemplo.substr(0, n));
        for (int i = 0; i < 300; ++i) {
            std::string s = exemplo;
            std::uniform_int_distribution<std::size_t> lugar(0, s.size() - 1);
            for (int k = 0; k < 1 + i % 3; ++k) s[lugar(gerador)] = static_cast<char>(byte(gerador));
            conferir_saidas(s);
        }
    }
}

} // namespace
} // namespace extrator::teste
