// The BR Code: EMV merchant-presented TLV (two-digit id, two-digit length, value), with the
// PIX account in one of the templates 26 to 51 and the transaction id in template 62.
#include <cstdio>
#include <set>
#include <vector>

#include "conteudo/digitos.hpp"
#include "conteudo/endereco.hpp"
#include "conteudo/formatos.hpp"
#include "conteudo/leitores.hpp"
#include "plataforma/utf8.hpp"

namespace extrator::conteudo {

namespace {

struct Elemento {
    std::string id;
    std::string valor;
};

bool digito(char c) { return c >= '0' && c <= '9'; }

bool so_digitos(std::string_view s) {
    for (char c : s)
        if (!digito(c)) return false;
    return !s.empty();
}

bool so_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

char maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (maiuscula(a[i]) != maiuscula(b[i])) return false;
    return true;
}

// The manual counts lengths in characters; generators that count UTF-8 bytes exist too, and
// for ASCII, which nearly every code is, both agree. The whole tree is read in one way.
enum class Unidade { byte, caractere };

// The TLV list of `s`, every byte of it consumed; nullopt with `erro` set otherwise.
std::optional<std::vector<Elemento>> ler_tlv(std::string_view s, Unidade unidade, std::string& erro) {
    std::vector<std::size_t> inicio;  // byte offset of each unit, and the end
    if (unidade == Unidade::byte) {
        for (std::size_t i = 0; i <= s.size(); ++i) inicio.push_back(i);
    } else {
        for (std::size_t i = 0; i < s.size();) {
            inicio.push_back(i);
            if (!plataforma::ler_codigo_utf8(s, i)) {
                erro = "o texto não é UTF-8 válido";
                return std::nullopt;
            }
        }
        inicio.push_back(s.size());
    }
    const std::size_t n = inicio.size() - 1;
    std::vector<Elemento> elementos;
    for (std::size_t pos = 0; pos < n;) {
        if (n - pos < 4) {
            erro = "sobram " + std::to_string(n - pos) + " caracteres no fim, que não formam um campo";
            return std::nullopt;
        }
        const std::string_view cabeca = s.substr(inicio[pos], inicio[pos + 4] - inicio[pos]);
        if (cabeca.size() != 4 || !so_digitos(cabeca)) {
            erro = "no caractere " + std::to_string(pos + 1) +
                   " não há um campo (dois dígitos de identificação e dois de tamanho)";
            return std::nullopt;
        }
        const std::string id(cabeca.substr(0, 2));
        const std::size_t tamanho = std::size_t(cabeca[2] - '0') * 10 + std::size_t(cabeca[3] - '0');
        if (tamanho == 0) {
            erro = "o campo " + id + " tem tamanho zero";
            return std::nullopt;
        }
        if (n - pos - 4 < tamanho) {
            erro = "o campo " + id + " diz ter " + std::to_string(tamanho) + " caracteres, mas só restam " +
                   std::to_string(n - pos - 4);
            return std::nullopt;
        }
        const std::size_t de = inicio[pos + 4];
        const std::size_t ate = inicio[pos + 4 + tamanho];
        elementos.push_back({id, std::string(s.substr(de, ate - de))});
        pos += 4 + tamanho;
    }
    return elementos;
}

const Elemento* achar(const std::vector<Elemento>& lista, std::string_view id) {
    for (const auto& e : lista)
        if (e.id == id) return &e;
    return nullptr;
}

bool email_valido(std::string_view e) {
    const auto arroba = e.find('@');
    if (arroba == 0 || arroba == std::string_view::npos || e.find('@', arroba + 1) != std::string_view::npos)
        return false;
    if (e.size() > 77) return false;
    const std::string_view dominio = e.substr(arroba + 1);
    const auto ponto = dominio.rfind('.');
    if (ponto == std::string_view::npos || ponto == 0 || ponto + 1 == dominio.size()) return false;
    for (unsigned char c : e)
        if (c <= 0x20 || c == 0x7F) return false;
    return dominio.front() != '.' && dominio.find("..") == std::string_view::npos;
}

// "+55", a two-digit area code without zeros, and eight or nine digits.
bool telefone_valido(std::string_view t) {
    if (t.size() != 13 && t.size() != 14) return false;
    if (t.substr(0, 3) != "+55" || !so_digitos(t.substr(3))) return false;
    return t[3] != '0' && t[4] != '0';
}

bool hex(char c) {
    return digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The random key (EVP) is a UUID: 8-4-4-4-12 hexadecimal digits.
bool chave_aleatoria(std::string_view k) {
    if (k.size() != 36) return false;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const bool hifen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hifen ? k[i] != '-' : !hex(k[i])) return false;
    }
    return true;
}

bool forma_de_cnpj(std::string_view k) {
    if (k.size() != 14) return false;
    for (std::size_t i = 0; i < 14; ++i) {
        const bool letra = i < 12 && k[i] >= 'A' && k[i] <= 'Z';
        if (!digito(k[i]) && !letra) return false;
    }
    return true;
}

void ler_chave(Conteudo& c, const std::string& chave) {
    const auto tipo = [&](const char* valor, const char* exibicao) {
        adicionar_campo(c, "tipo_chave", "Tipo de chave", valor, exibicao);
    };
    if (chave.find('@') != std::string::npos) {
        adicionar_campo(c, "chave", "Chave PIX", chave);
        tipo("email", "e-mail");
        verificar(c, "chave", email_valido(chave), "a chave de e-mail \"" + chave + "\" não é um endereço de e-mail");
    } else if (!chave.empty() && chave[0] == '+') {
        adicionar_campo(c, "chave", "Chave PIX", chave);
        tipo("telefone", "telefone");
        verificar(c, "chave", telefone_valido(chave),
                  "a chave de telefone \"" + chave + "\" não é um telefone do Brasil (+55, DDD e número)");
    } else if (chave.size() == 11 && so_digitos(chave)) {
        adicionar_campo(c, "chave", "Chave PIX", chave, cpf_formatado(chave));
        tipo("cpf", "CPF");
        verificar(c, "chave", cpf_valido(chave),
                  "a chave CPF " + cpf_formatado(chave) + " tem os dígitos verificadores errados");
    } else if (forma_de_cnpj(chave)) {
        adicionar_campo(c, "chave", "Chave PIX", chave, cnpj_formatado(chave));
        tipo("cnpj", "CNPJ");
        verificar(c, "chave", cnpj_valido(chave),
                  "a chave CNPJ " + cnpj_formatado(chave) + " tem os dígitos verificadores errados");
    } else if (chave_aleatoria(chave)) {
        adicionar_campo(c, "chave", "Chave PIX", chave);
        tipo("aleatoria", "aleatória");
        conferiu(c, "chave");
    } else {
        adicionar_campo(c, "chave", "Chave PIX", chave);
        falhou(c, "chave", "a chave \"" + chave + "\" não é e-mail, telefone, CPF, CNPJ nem chave aleatória");
    }
}

// The account template: its GUI, then the key (static) or the payload's address (dynamic).
void ler_conta(Conteudo& c, const std::vector<Elemento>& conta) {
    const Elemento* chave = achar(conta, "01");
    const Elemento* url = achar(conta, "25");
    if (chave) ler_chave(c, chave->valor);
    if (url) {
        adicionar_campo(c, "url", "Endereço do código dinâmico", url->valor);
        if (const auto host = host_sem_esquema(url->valor))
            adicionar_campo(c, "host", "Servidor do código dinâmico", *host);
        else
            falhou(c, "estrutura", "o endereço do código dinâmico \"" + url->valor + "\" não tem servidor");
    }
    if (!chave && !url)
        falhou(c, "estrutura", "a conta PIX não traz chave (subcampo 01) nem endereço (subcampo 25)");
    if (const Elemento* info = achar(conta, "02")) adicionar_campo(c, "informacao", "Informação adicional", info->valor);
}

void verificar_crc(Conteudo& c, std::string_view texto) {
    const std::size_t n = texto.size();
    if (n < 8 || texto.substr(n - 8, 4) != "6304") {
        falhou(c, "CRC", "o código não termina com o CRC (campo 63)");
        return;
    }
    const std::string_view trazido = texto.substr(n - 4);
    char calculado[8];
    std::snprintf(calculado, sizeof calculado, "%04X", unsigned(crc16_ccitt(texto.substr(0, n - 4))));
    adicionar_campo(c, "crc", "CRC", std::string(trazido));
    verificar(c, "CRC", iguais_sem_caixa(trazido, calculado),
              "o CRC não confere: o código traz " + std::string(trazido) + ", o calculado é " + calculado);
}

bool obrigatorio(Conteudo& c, const Elemento* e, const char* id, const char* o_que) {
    if (e) return true;
    falhou(c, "estrutura", std::string("falta o campo ") + id + " (" + o_que + ")");
    return false;
}

// What the tree says, once it has been read whole.
void ler_campos(Conteudo& c, const std::vector<Elemento>& raiz, Unidade unidade) {
    std::set<std::string> vistos;
    for (const auto& e : raiz)
        if (!vistos.insert(e.id).second) falhou(c, "estrutura", "o campo " + e.id + " aparece mais de uma vez");
    if (raiz.front().id != "00" || raiz.front().valor != "01")
        falhou(c, "estrutura", "o código não começa pelo campo 00 com o valor 01");
    if (raiz.back().id != "63" || raiz.back().valor.size() != 4)
        falhou(c, "estrutura", "o último campo não é o CRC (campo 63, com 4 caracteres)");

    const Elemento* nome = achar(raiz, "59");
    const Elemento* cidade = achar(raiz, "60");
    const Elemento* valor = achar(raiz, "54");
    const Elemento* moeda = achar(raiz, "53");
    if (obrigatorio(c, nome, "59", "nome do recebedor")) adicionar_campo(c, "recebedor", "Recebedor", nome->valor);
    if (obrigatorio(c, cidade, "60", "cidade do recebedor")) adicionar_campo(c, "cidade", "Cidade", cidade->valor);
    if (valor) {
        if (const auto normalizado = decimal_normalizado(valor->valor, 10))
            adicionar_campo(c, "valor", "Valor", *normalizado, "R$ " + valor_com_milhares(*normalizado, '.'));
        else
            falhou(c, "valor", "o valor \"" + valor->valor + "\" não é um número como 10.00");
    }
    if (obrigatorio(c, moeda, "53", "moeda")) {
        if (moeda->valor == "986") {
            adicionar_campo(c, "moeda", "Moeda", "BRL", "real (BRL)");
        } else {
            adicionar_campo(c, "moeda", "Moeda", moeda->valor);
            falhou(c, "moeda", "a moeda " + moeda->valor + " não é o real (986)");
        }
    }

    bool achou_conta = false;
    for (const auto& e : raiz) {
        if (e.id < "26" || e.id > "51") continue;
        std::string erro;
        const auto sub = ler_tlv(e.valor, unidade, erro);
        if (!sub) {
            falhou(c, "estrutura", "o campo " + e.id + " não se divide em subcampos: " + erro);
            continue;
        }
        const Elemento* gui = achar(*sub, "00");
        if (achou_conta || !gui || !iguais_sem_caixa(gui->valor, "br.gov.bcb.pix")) continue;
        achou_conta = true;
        ler_conta(c, *sub);
    }
    if (!achou_conta) falhou(c, "estrutura", "nenhum campo de 26 a 51 traz a conta PIX (br.gov.bcb.pix)");

    if (const Elemento* adicionais = achar(raiz, "62")) {
        std::string erro;
        if (const auto sub = ler_tlv(adicionais->valor, unidade, erro)) {
            if (const Elemento* txid = achar(*sub, "05"))
                adicionar_campo(c, "txid", "Identificador (txid)", txid->valor);
        } else {
            falhou(c, "estrutura", "o campo 62 não se divide em subcampos: " + erro);
        }
    }
    if (const Elemento* mcc = achar(raiz, "52"); obrigatorio(c, mcc, "52", "categoria")) {
        adicionar_campo(c, "categoria", "Categoria (MCC)", mcc->valor);
        if (mcc->valor.size() != 4 || !so_digitos(mcc->valor))
            falhou(c, "estrutura", "a categoria (campo 52) \"" + mcc->valor + "\" não tem 4 dígitos");
    }
    if (const Elemento* pais = achar(raiz, "58"); obrigatorio(c, pais, "58", "país")) {
        adicionar_campo(c, "pais", "País", pais->valor);
        verificar(c, "país", pais->valor == "BR", "o país do recebedor é " + pais->valor + ", e não BR");
    }
    if (const Elemento* cep = achar(raiz, "61")) adicionar_campo(c, "cep", "CEP", cep->valor);
    if (const Elemento* inicio = achar(raiz, "01")) {
        if (inicio->valor == "11")
            adicionar_campo(c, "iniciacao", "Tipo de código", "estatico", "estático");
        else if (inicio->valor == "12")
            adicionar_campo(c, "iniciacao", "Tipo de código", "dinamico", "dinâmico (de um só uso)");
        else
            falhou(c, "estrutura", "o campo 01 vale \"" + inicio->valor + "\", e não 11 nem 12");
    }
}

// The BR Code begins with its format field; a text that names the PIX account without
// beginning so is a damaged one, and said to be.
bool parece_pix(std::string_view texto) {
    if (texto.substr(0, 6) == "000201") return true;
    constexpr std::string_view GUI = "br.gov.bcb.pix";
    for (std::size_t i = 0; i + GUI.size() <= texto.size(); ++i)
        if (iguais_sem_caixa(texto.substr(i, GUI.size()), GUI)) return true;
    return false;
}

} // namespace

std::optional<Conteudo> ler_pix(std::string_view texto) {
    if (!parece_pix(texto)) return std::nullopt;
    Conteudo c;
    c.tipo = Tipo::pix;
    std::string erro;
    Unidade unidade = Unidade::byte;
    auto raiz = ler_tlv(texto, unidade, erro);
    if (!raiz && !so_ascii(texto)) {
        std::string erro_caracteres;
        unidade = Unidade::caractere;
        raiz = ler_tlv(texto, unidade, erro_caracteres);
    }
    // The sum is checked even when the fields do not read (a cut or altered code still has
    // it), and comes first: it is what tells a damaged code from a forged one.
    Conteudo crc;
    verificar_crc(crc, texto);
    c.verificacoes = std::move(crc.verificacoes);
    if (raiz)
        ler_campos(c, *raiz, unidade);
    else
        falhou(c, "estrutura", "os campos do código não se leem: " + erro);
    c.campos.insert(c.campos.end(), crc.campos.begin(), crc.campos.end());
    return c;
}

} // namespace extrator::conteudo
