// Every check digit and sum of the library against the test's own reckoning, over whole
// families of inputs: every last digit of a base, every one-character change of a valid one.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "conteudo/apoio_conteudo.hpp"
#include "conteudo/digitos.hpp"

namespace extrator::teste {
namespace {

using namespace conteudo;

// Bases whose every ending is tried: the right one must be accepted, the 99 others refused.
TEST(Digitos, CpfECnpjEmTodosOsFinais) {
    const char* cpfs[] = {"123456789", "529982247", "000000001", "987654321", "111111111"};
    const char* cnpjs[] = {"112223330001", "011440120001", "12ABC34501DE", "000000000000", "ZZZZZZZZZZZZ"};
    for (const char* base : cpfs) {
        int aceitos = 0;
        for (int fim = 0; fim < 100; ++fim) {
            const std::string cpf = base + std::string{char('0' + fim / 10), char('0' + fim % 10)};
            EXPECT_EQ(cpf_valido(cpf), cpf_independente(cpf)) << cpf;
            aceitos += cpf_valido(cpf);
        }
        // The eleven repeated digits pass the sums and are no CPF.
        EXPECT_EQ(aceitos, std::string(base) == "111111111" ? 0 : 1) << base;
    }
    for (const char* base : cnpjs) {
        int aceitos = 0;
        for (int fim = 0; fim < 100; ++fim) {
            const std::string cnpj = base + std::string{char('0' + fim / 10), char('0' + fim % 10)};
            EXPECT_EQ(cnpj_valido(cnpj), cnpj_independente(cnpj)) << cnpj;
            aceitos += cnpj_valido(cnpj);
        }
        EXPECT_EQ(aceitos, std::string(base) == "000000000000" ? 0 : 1) << base;
    }
    for (const char* forma : {"", "1234567890", "123456789012", "1234567890123a", "123.456.789-09"}) {
        EXPECT_FALSE(cpf_valido(forma)) << forma;
        EXPECT_FALSE(cnpj_valido(forma)) << forma;
    }
}

TEST(Digitos, ChaveDeAcessoComoOCalculoProprio) {
    std::mt19937 gerador(44);
    std::uniform_int_distribution<int> algarismo(0, 9);
    std::vector<std::string> bases{"4224080258297500010958001000000015190876543",
                                   "1320011114401200015265123123456789100000001",
                                   "3526012ABC34501DE3555001000000001100000000"};
    bases.back() += '7';
    for (int n = 0; n < 200; ++n) {
        std::string k;
        for (int i = 0; i < 43; ++i) k += char('0' + algarismo(gerador));
        bases.push_back(k);
    }
    for (const auto& base : bases) {
        ASSERT_EQ(base.size(), 43u);
        EXPECT_EQ(digito_da_chave_de_acesso(base), dv_chave_independente(base)) << base;
    }
    EXPECT_EQ(digito_da_chave_de_acesso("42240802582975000109580010000000151908765a3"), std::nullopt);
}

// Valid references, then each with one character changed: every change is caught, and the
// library says so exactly when the test's own sum does.
TEST(Digitos, IbanEReferenciasComUmCaractereTrocado) {
    struct Caso {
        const char* texto;
        bool (*biblioteca)(std::string_view);
        bool (*proprio)(std::string_view);
    };
    const Caso casos[] = {
        {"CH4431999123000889012", iban_confere, iban_independente},
        {"CH9300762011623852957", iban_confere, iban_independente},
        {"LI21088100002324013AA", iban_confere, iban_independente},
        {"DE89370400440532013000", iban_confere, iban_independente},
        {"GB82WEST12345698765432", iban_confere, iban_independente},
        {"RF18539007547034", referencia_rf_confere, rf_independente},
        {"RF712348231", referencia_rf_confere, rf_independente},
        {"RF45G72UUR", referencia_rf_confere, rf_independente},
    };
    for (const auto& caso : casos) {
        const std::string valido = caso.texto;
        EXPECT_TRUE(caso.biblioteca(valido)) << valido;
        EXPECT_TRUE(caso.proprio(valido)) << valido;
        for (std::size_t i = 0; i < valido.size(); ++i) {
            for (const char novo : {'0', '5', '9', 'A', 'Z'}) {
                std::string s = valido;
                if (s[i] == novo) continue;
                s[i] = novo;
                EXPECT_EQ(caso.biblioteca(s), caso.proprio(s)) << s;
                // Mod 97 catches every change of one digit into another.
                const bool digitos = novo >= '0' && novo <= '9' && valido[i] >= '0' && valido[i] <= '9';
                if (digitos) EXPECT_FALSE(caso.biblioteca(s)) << s;
            }
        }
    }
    EXPECT_FALSE(iban_confere("CH44 3199 9123 0008 8901 2"));
    EXPECT_TRUE(referencia_rf_confere("rf18539007547034"));
}

TEST(Digitos, Mod10RecursivoComoATabela) {
    std::mt19937 gerador(27);
    std::uniform_int_distribution<int> algarismo(0, 9);
    EXPECT_EQ(digito_mod10_recursivo("21000000000313947143000901"), 7);
    for (int n = 0; n < 500; ++n) {
        std::string r;
        for (int i = 0; i < 26; ++i) r += char('0' + algarismo(gerador));
        EXPECT_EQ(digito_mod10_recursivo(r), mod10_independente(r)) << r;
    }
    EXPECT_EQ(digito_mod10_recursivo("2100000000031394714300090A"), std::nullopt);
}

TEST(Digitos, CrcComoATabela) {
    std::mt19937 gerador(63);
    std::uniform_int_distribution<int> byte(0, 255);
    EXPECT_EQ(crc16_ccitt("123456789"), 0x29B1);  // the check value of CRC-16/CCITT-FALSE
    for (int n = 0; n < 300; ++n) {
        std::string s(std::size_t(n), '\0');
        for (auto& c : s) c = static_cast<char>(byte(gerador));
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(crc16_ccitt(s)));
        EXPECT_EQ(hex, crc_independente(s));
    }
}

} // namespace
} // namespace extrator::teste
