// The tax documents' codes: the access key's fields from each portal's address, and each
// verdict against the test's own check digits.
#include <gtest/gtest.h>

#include <set>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/conteudo.hpp"

namespace extrator::teste {
namespace {

using conteudo::analisar;
using conteudo::Conteudo;
using conteudo::Tipo;

// cUF, AAMM, issuer, model, series, number, emission type, numeric code; the check digit is
// the test's own.
std::string chave(const std::string& uf, const std::string& aamm, const std::string& emitente,
                  const std::string& modelo, const std::string& serie, const std::string& numero,
                  const std::string& emissao = "1", const std::string& codigo = "12345678") {
    return chave_com_dv(uf + aamm + emitente + modelo + serie + numero + emissao + codigo);
}

std::string com_digito_errado(std::string k) {
    k.back() = k.back() == '9' ? '0' : char(k.back() + 1);
    return k;
}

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

struct Caso {
    const char* nome;
    std::string texto;
    Tipo tipo;
    std::set<std::string> falhas;
    std::vector<std::pair<std::string, std::string>> campos;
};

std::vector<Caso> casos() {
    const std::string nfce_am = chave("13", "2001", "01144012000152", "65", "123", "123456789");
    const std::string nfe_sp = chave("35", "2312", "11222333000181", "55", "001", "000004321");
    const std::string cte_sc = chave("42", "2403", "02484555000343", "57", "002", "000339686");
    const std::string cte_os = chave("43", "2405", "11222333000181", "67", "001", "000000077");
    const std::string mdfe = chave("42", "2408", "02582975000109", "58", "001", "000000015");
    const std::string bpe = chave("31", "2210", "11222333000181", "63", "010", "000100200");
    const std::string alfanumerica = chave("35", "2607", "12ABC34501DE35", "65", "001", "000000001");
    const std::string produtor = chave("51", "2309", "00012345678909", "55", "920", "000000010");
    const std::string am = "https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp?p=";
    const std::string rs = "https://dfe-portal.svrs.rs.gov.br/";
    return {
        {"NfceHomologacao", am + nfce_am + "|2|2|1|3a8d1c2f9b", Tipo::nfce, {},
         {{"uf", "AM"}, {"cnpj", "01144012000152"}, {"modelo", "65"}, {"serie", "123"}, {"numero", "123456789"},
          {"ambiente", "homologacao"}, {"emissao", "2020-01"}, {"tipo_emissao", "1"}, {"chave", nfce_am},
          {"portal", "sistemas.sefaz.am.gov.br"}}},
        {"NfceComBarrasCodificadas", am + nfce_am + "%7C2%7C1%7C1%7C3a8d1c2f9b", Tipo::nfce, {},
         {{"ambiente", "producao"}}},
        {"NfceOffLine", am + nfce_am + "|2|1|15|52.80|6c7a|1|ab12", Tipo::nfce, {}, {{"ambiente", "producao"}}},
        {"NfceVersaoUm", "http://www.sefaz.mt.gov.br/nfce/consultanfce?chNFe=" + nfce_am + "&nVersao=100&tpAmb=1",
         Tipo::nfce, {}, {{"ambiente", "producao"}}},
        {"Nfe", "https://www.nfe.fazenda.gov.br/portal/consulta.aspx?chNFe=" + nfe_sp + "&tpAmb=1", Tipo::nfe, {},
         {{"uf", "SP"}, {"modelo", "55"}, {"numero", "4321"}, {"serie", "1"}}},
        {"Cte", rs + "cte/qrCode?chCTe=" + cte_sc + "&tpAmb=1", Tipo::cte, {},
         {{"uf", "SC"}, {"cnpj", "02484555000343"}, {"modelo", "57"}, {"serie", "2"}, {"numero", "339686"}}},
        {"CteOs", rs + "cte/qrCode?chCTe=" + cte_os + "&tpAmb=2", Tipo::cte, {},
         {{"modelo", "67"}, {"ambiente", "homologacao"}}},
        {"Mdfe", rs + "mdfe/QRCode?chMDFe=" + mdfe + "&tpAmb=1", Tipo::mdfe, {},
         {{"uf", "SC"}, {"modelo", "58"}, {"numero", "15"}}},
        {"Bpe", "https://bpe.fazenda.mg.gov.br/portalbpe/sistema/qrcode.xhtml?chBPe=" + bpe + "&tpAmb=1", Tipo::bpe,
         {}, {{"uf", "MG"}, {"modelo", "63"}, {"serie", "10"}, {"numero", "100200"}}},
        {"CnpjAlfanumerico", am + alfanumerica + "|2|1|1|ff", Tipo::nfce, {}, {{"cnpj", "12ABC34501DE35"}}},
        {"EmitenteComCpf", "https://www.nfe.fazenda.gov.br/?chNFe=" + produtor + "&tpAmb=1", Tipo::nfe, {},
         {{"cpf", "12345678909"}, {"cnpj", "<ausente>"}}},
        {"DigitoErrado", am + com_digito_errado(nfce_am) + "|2|2|1|3a8d1c2f9b", Tipo::nfce,
         {"dígito verificador"}, {{"uf", "AM"}}},
        {"CnpjComDigitoErrado",
         am + chave("13", "2001", "01144012000153", "65", "123", "123456789") + "|2|1|1|ab", Tipo::nfce,
         {"CNPJ do emitente"}, {{"cnpj", "01144012000153"}}},
        {"ChaveCurta", am + nfce_am.substr(0, 43) + "|2|1|1|ab", Tipo::nfce, {"chave de acesso"},
         {{"modelo", "<ausente>"}}},
        {"ChaveDeNfeNoEnderecoDeCte", rs + "cte/qrCode?chCTe=" + nfe_sp + "&tpAmb=1", Tipo::nfe, {"modelo"}, {}},
        {"ModeloQueNaoExiste", rs + "cte/qrCode?chCTe=" + chave("42", "2403", "02484555000343", "99", "002",
                                                                 "000339686") + "&tpAmb=1",
         Tipo::cte, {"modelo"}, {}},
        {"UfQueNaoExiste", am + chave("99", "2001", "01144012000152", "65", "123", "123456789") + "|2|1|1|ab",
         Tipo::nfce, {"UF"}, {}},
        {"MesTreze", am + chave("13", "2013", "01144012000152", "65", "123", "123456789") + "|2|1|1|ab",
         Tipo::nfce, {"data"}, {}},
        {"EmissaoZero", am + chave("13", "2001", "01144012000152", "65", "123", "123456789", "0") + "|2|1|1|ab",
         Tipo::nfce, {"tipo de emissão"}, {}},
        {"AmbienteTres", rs + "mdfe/QRCode?chMDFe=" + mdfe + "&tpAmb=3", Tipo::mdfe, {"ambiente"}, {}},
        {"PortalForaDoGoverno", "https://consulta-nfce.exemplo.com/?p=" + nfce_am + "|2|1|1|ab", Tipo::nfce,
         {"portal"}, {{"portal", "consulta-nfce.exemplo.com"}}},
        {"PortalDisfarcado", "https://www.sefaz.am.gov.br@golpe.exemplo.com/?p=" + nfce_am + "|2|1|1|ab",
         Tipo::nfce, {"portal"}, {{"portal", "golpe.exemplo.com"}}},
        {"ParametroPQualquer", "https://www.exemplo.com.br/busca?p=sapatos|azul", Tipo::url, {},
         {{"host", "www.exemplo.com.br"}}},
    };
}

TEST(DocumentoFiscal, CadaCasoDaTabela) {
    for (const auto& caso : casos()) {
        SCOPED_TRACE(caso.nome);
        const Conteudo c = analisar(caso.texto);
        EXPECT_EQ(c.tipo, caso.tipo);
        EXPECT_EQ(falhas(c), caso.falhas);
        for (const auto& [k, v] : caso.campos) EXPECT_EQ(campo(c, k), v) << k;
        // The two digit checks, as the test reckons them.
        const std::string k = campo(c, "chave");
        if (k.size() == 44) {
            EXPECT_EQ(!falhas(c).contains("dígito verificador"), dv_chave_independente(k.substr(0, 43)) == k[43] - '0');
            const std::string emitente = k.substr(6, 14);
            const bool cpf = emitente.starts_with("000") && cpf_independente(emitente.substr(3));
            EXPECT_EQ(!falhas(c).contains("CNPJ do emitente"), cnpj_independente(emitente) || cpf);
        }
    }
}

// One digit of the key changed anywhere, as a misread or a hand copy gives. The mod-11 sum
// writes both remainders 0 and 1 as the digit 0, so only a key whose digit is not 0 has every
// change caught; this one's is 4.
TEST(DocumentoFiscal, QualquerAlgarismoTrocadoNaChaveEhAcusado) {
    const std::string k = chave("13", "2001", "01144012000152", "65", "123", "123456789", "1", "12345670");
    ASSERT_EQ(k.back(), '4');
    for (std::size_t i = 0; i < k.size(); ++i) {
        std::string outra = k;
        outra[i] = outra[i] == '3' ? '8' : '3';
        const Conteudo c = analisar("https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp?p=" + outra + "|2|1");
        EXPECT_EQ(c.valido(), false) << outra;
        EXPECT_EQ(!falhas(c).contains("dígito verificador"), dv_chave_independente(outra.substr(0, 43)) == outra[43] - '0');
    }
}

} // namespace
} // namespace extrator::teste
