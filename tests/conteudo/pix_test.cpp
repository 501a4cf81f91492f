// The BR Code read field by field, and each verdict against the test's own reckoning.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/conteudo.hpp"

namespace extrator::teste {
namespace {

using conteudo::analisar;
using conteudo::Conteudo;
using conteudo::Tipo;

// The BR Code manual's own example, with its published CRC.
const std::string EXEMPLO_DO_MANUAL =
    "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR5913Fulano de "
    "Tal6008BRASILIA62070503***63041D3D";

std::set<std::string> falhas(const Conteudo& c) {
    std::set<std::string> nomes;
    for (const auto& v : c.verificacoes)
        if (!v.confere) nomes.insert(v.nome);
    return nomes;
}

std::string campo(const Conteudo& c, const std::string& chave) {
    const auto* f = c.campo(chave);
    return f ? f->valor : "<ausente>";
}

bool so_digitos(const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; }

// What the test itself makes of the code's CRC and key, for every case.
void conferir_com_o_calculo_proprio(const std::string& texto, const Conteudo& c) {
    const bool termina_com_crc = texto.size() >= 8 && texto.compare(texto.size() - 8, 4, "6304") == 0;
    bool crc_certo = false;
    if (termina_com_crc) {
        std::string trazido = texto.substr(texto.size() - 4);
        for (auto& ch : trazido) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        crc_certo = trazido == crc_independente(texto.substr(0, texto.size() - 4));
    }
    EXPECT_EQ(!falhas(c).contains("CRC"), crc_certo) << texto;
    const auto* chave = c.campo("chave");
    if (!chave) return;
    const std::string& k = chave->valor;
    if (k.size() == 11 && so_digitos(k))
        EXPECT_EQ(!falhas(c).contains("chave"), cpf_independente(k)) << k;
    if (k.size() == 14 && k[0] != '+' && so_digitos(k.substr(12)))
        EXPECT_EQ(!falhas(c).contains("chave"), cnpj_independente(k)) << k;
}

struct Caso {
    const char* nome;
    std::string texto;
    std::set<std::string> falhas;  // the names of the checks that must fail, and no other
    std::vector<std::pair<std::string, std::string>> campos;
};

std::string trocar(std::string s, const std::string& de, const std::string& para) {
    const auto i = s.find(de);
    EXPECT_NE(i, std::string::npos) << de;
    return s.replace(i, de.size(), para);
}

std::vector<Caso> casos() {
    const std::string empresa = pix_estatico("11222333000181", "EMPRESA LTDA", "BELO HORIZONTE", "10.00");
    const std::string base_sem_crc = empresa.substr(0, empresa.size() - 8);
    return {
        {"ExemploDoManual", EXEMPLO_DO_MANUAL, {},
         {{"recebedor", "Fulano de Tal"}, {"cidade", "BRASILIA"}, {"chave", "123e4567-e12b-12d1-a456-426655440000"},
          {"tipo_chave", "aleatoria"}, {"txid", "***"}, {"moeda", "BRL"}, {"pais", "BR"}, {"categoria", "0000"},
          {"crc", "1D3D"}, {"valor", "<ausente>"}}},
        {"CnpjComValor", empresa, {},
         {{"chave", "11222333000181"}, {"tipo_chave", "cnpj"}, {"valor", "10.00"}, {"recebedor", "EMPRESA LTDA"}}},
        {"CpfValido", pix_estatico("12345678909", "FULANO", "SAO PAULO"), {}, {{"tipo_chave", "cpf"}}},
        {"CpfComDigitoErrado", pix_estatico("12345678900", "FULANO", "SAO PAULO"), {"chave"},
         {{"chave", "12345678900"}}},
        {"CpfRepetido", pix_estatico("11111111111", "FULANO", "SAO PAULO"), {"chave"}, {}},
        {"CnpjComDigitoErrado", pix_estatico("11222333000182", "FULANO", "SAO PAULO"), {"chave"}, {}},
        // The CNPJ of letters and digits, from the Receita's own example.
        {"CnpjAlfanumerico", pix_estatico("12ABC34501DE35", "FULANO", "SAO PAULO"), {},
         {{"tipo_chave", "cnpj"}}},
        {"Telefone", pix_estatico("+5561912345678", "FULANO", "BRASILIA"), {}, {{"tipo_chave", "telefone"}}},
        {"TelefoneDeFora", pix_estatico("+15551234567", "FULANO", "BRASILIA"), {"chave"}, {}},
        {"Email", pix_estatico("fulano@exemplo.com.br", "FULANO", "BRASILIA"), {}, {{"tipo_chave", "email"}}},
        {"EmailSemDominio", pix_estatico("fulano@", "FULANO", "BRASILIA"), {"chave"}, {}},
        {"ChaveSemForma", pix_estatico("qualquer coisa", "FULANO", "BRASILIA"), {"chave"}, {}},
        {"Dinamico",
         com_crc(tlv("00", "01") + tlv("01", "12") +
                 tlv("26", tlv("00", "br.gov.bcb.pix") + tlv("25", "qr.banco.com.br/v2/cob/9d36b84fc70b478fb95c")) +
                 tlv("52", "0000") + tlv("53", "986") + tlv("58", "BR") + tlv("59", "LOJA") + tlv("60", "RECIFE") +
                 tlv("62", tlv("05", "***"))),
         {},
         {{"url", "qr.banco.com.br/v2/cob/9d36b84fc70b478fb95c"}, {"host", "qr.banco.com.br"},
          {"iniciacao", "dinamico"}, {"chave", "<ausente>"}}},
        {"GuiEmMaiusculas", com_crc(trocar(base_sem_crc, "br.gov.bcb.pix", "BR.GOV.BCB.PIX")), {}, {}},
        {"CrcEmMinusculas", [&] {
             std::string s = EXEMPLO_DO_MANUAL;
             s.replace(s.size() - 4, 4, "1d3d");
             return s;
         }(),
         {}, {}},
        {"UmDigitoDoValorTrocado", trocar(empresa, "5405" "10.00", "5405" "90.00"), {"CRC"}, {{"valor", "90.00"}}},
        {"UmaLetraDoNomeTrocada", trocar(EXEMPLO_DO_MANUAL, "Fulano", "Fulana"), {"CRC"}, {}},
        {"UmaLetraDaChaveTrocada", trocar(EXEMPLO_DO_MANUAL, "123e4567", "123e4568"), {"CRC"}, {}},
        {"TamanhoTrocado", trocar(EXEMPLO_DO_MANUAL, "5913Fulano", "5912Fulano"), {"CRC", "estrutura"}, {}},
        {"Cortado", EXEMPLO_DO_MANUAL.substr(0, 90), {"CRC", "estrutura"}, {}},
        {"SemNome", com_crc(trocar(base_sem_crc, tlv("59", "EMPRESA LTDA"), "")), {"estrutura"},
         {{"recebedor", "<ausente>"}}},
        {"MoedaDolar", com_crc(trocar(base_sem_crc, "5303986", "5303840")), {"moeda"}, {{"moeda", "840"}}},
        {"ValorComVirgula", com_crc(trocar(base_sem_crc, "540510.00", "540510,00")), {"valor"},
         {{"valor", "<ausente>"}}},
        {"ValorSemCasas", com_crc(trocar(base_sem_crc, "540510.00", "540210")), {}, {{"valor", "10.00"}}},
        {"PaisDeFora", com_crc(trocar(base_sem_crc, "5802BR", "5802PT")), {"país"}, {}},
        {"SemContaPix", com_crc(trocar(base_sem_crc, "br.gov.bcb.pix", "br.gov.bcb.pax")), {"estrutura"},
         {{"chave", "<ausente>"}}},
        {"ModeloQueNaoSeDivide",
         com_crc(trocar(base_sem_crc, tlv("26", tlv("00", "br.gov.bcb.pix") + tlv("01", "11222333000181")),
                        tlv("26", tlv("00", "br.gov.bcb.pix") + tlv("01", "11222333000181")) + tlv("27", "xyz"))),
         {"estrutura"}, {}},
        {"CampoRepetido", com_crc(base_sem_crc + tlv("60", "CONTAGEM")), {"estrutura"}, {}},
        {"SemCrc", base_sem_crc, {"CRC", "estrutura"}, {}},
        {"CabecaEstragadaComAConta", "1" + EXEMPLO_DO_MANUAL.substr(1), {"CRC", "estrutura"}, {}},
        {"SoACabeca", "000201", {"CRC", "estrutura"}, {}},
    };
}

TEST(Pix, CadaCasoDaTabela) {
    for (const auto& caso : casos()) {
        SCOPED_TRACE(caso.nome);
        const Conteudo c = analisar(caso.texto);
        EXPECT_EQ(c.tipo, Tipo::pix);
        EXPECT_EQ(falhas(c), caso.falhas);
        EXPECT_EQ(c.valido(), caso.falhas.empty());
        EXPECT_EQ(c.problemas().size(),
                  std::size_t(std::count_if(c.verificacoes.begin(), c.verificacoes.end(),
                                            [](const auto& v) { return !v.confere; })));
        for (const auto& [chave, valor] : caso.campos) EXPECT_EQ(campo(c, chave), valor) << chave;
        conferir_com_o_calculo_proprio(caso.texto, c);
    }
}

// The manual counts lengths in characters; some generators count UTF-8 bytes. Both read.
TEST(Pix, NomeComAcentosContadoEmCaracteresOuEmBytes) {
    const std::string nome = "JOÃO DA SILVA";  // 13 characters, 14 bytes
    const std::string resto = tlv("60", "SAO PAULO") + tlv("62", tlv("05", "***"));
    const std::string comeco = tlv("00", "01") + tlv("26", tlv("00", "br.gov.bcb.pix") + tlv("01", "12345678909")) +
                               tlv("52", "0000") + tlv("53", "986") + tlv("58", "BR");
    for (const std::string tamanho : {"13", "14"}) {
        SCOPED_TRACE(tamanho);
        const Conteudo c = analisar(com_crc(comeco + "59" + tamanho + nome + resto));
        EXPECT_EQ(c.valido(), true) << (c.problemas().empty() ? "" : c.problemas()[0]);
        EXPECT_EQ(campo(c, "recebedor"), nome);
    }
}

// A CRC-16 finds every change of one character: each one of the manual's example is flagged,
// header and GUI included, and the library's sum agrees with the test's.
TEST(Pix, QualquerCaractereTrocadoEhAcusado) {
    for (std::size_t i = 0; i < EXEMPLO_DO_MANUAL.size(); ++i) {
        for (const char novo : {'0', '7', 'A', 'z', ' '}) {
            std::string s = EXEMPLO_DO_MANUAL;
            if (s[i] == novo) continue;
            s[i] = novo;
            const Conteudo c = analisar(s);
            EXPECT_EQ(c.tipo, Tipo::pix) << s;
            EXPECT_EQ(c.valido(), false) << s;
            conferir_com_o_calculo_proprio(s, c);
        }
    }
}

// Every prefix of a code, as a cut copy gives: a verdict, never an exception.
TEST(Pix, TodoPrefixoDaUmVeredito) {
    for (std::size_t n = 6; n < EXEMPLO_DO_MANUAL.size(); ++n) {
        const std::string s = EXEMPLO_DO_MANUAL.substr(0, n);
        const Conteudo c = analisar(s);
        EXPECT_EQ(c.tipo, Tipo::pix) << s;
        EXPECT_EQ(c.valido(), false) << s;
    }
}

} // namespace
} // namespace extrator::teste
