#include "decode/qr_com_eci.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace extrator::teste {

namespace {

struct Versao {
    int total;       // codewords
    int correcao;    // of them, Reed-Solomon codewords (level L: one block)
    int alinhamento; // centre of the one alignment pattern, 0 for none
};
// Position plus one is the version number, and the ascending capacities let the first fit be the
// smallest. Version 1 leaves 26 - 7 = 19 data codewords, or 152 bits.
constexpr std::array<Versao, 4> VERSOES = {{{26, 7, 0}, {44, 10, 18}, {70, 15, 22}, {100, 20, 26}}};

class Bits {
public:
    // Most significant bit first: escrever(0b0100, 4) appends 0, 1, 0, 0. Bits of valor above the
    // n lowest are dropped, and n = 0 appends nothing.
    void escrever(std::uint32_t valor, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(((valor >> i) & 1U) != 0);
    }
    std::size_t tamanho() const { return bits_.size(); }
    // Only whole bytes come out, so the caller aligns the stream first or loses its tail.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> saida(bits_.size() / 8, 0);
        for (std::size_t i = 0; i < saida.size() * 8; ++i) {
            if (bits_[i]) saida[i / 8] |= static_cast<std::uint8_t>(0x80U >> (i % 8));
        }
        return saida;
    }

private:
    std::vector<bool> bits_;
};

// Multiplication in GF(2^8) with the QR polynomial x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t multiplicar(std::uint8_t x, std::uint8_t y) {
    unsigned z = 0;
    for (int i = 7; i >= 0; --i) {
        // Doubles z and folds an overflow out of bit 7 back in: 0x80 times 2 becomes 0x100 ^ 0x11D
        // = 0x1D.
        z = (z << 1) ^ ((z >> 7) * 0x11DU);
        z ^= ((y >> i) & 1U) * x;
    }
    return static_cast<std::uint8_t>(z);
}

// Builds the generator polynomial with roots 2^0 to 2^(grau-1), highest power first and its
// leading 1 left implicit, then returns the remainder of the division. For grau 2 the divisor goes
// from {0, 1} to {1, 1} to {3, 2}. grau must be at least 1.
std::vector<std::uint8_t> reed_solomon(const std::vector<std::uint8_t>& dados, int grau) {
    std::vector<std::uint8_t> divisor(grau, 0);
    divisor.back() = 1;
    std::uint8_t raiz = 1;
    for (int i = 0; i < grau; ++i) {
        for (int j = 0; j < grau; ++j) {
            divisor[j] = multiplicar(divisor[j], raiz);
            // Ascending j matters: divisor[j + 1] must still hold its value from the previous
            // round.
            if (j + 1 < grau) divisor[j] ^= divisor[j + 1];
        }
        raiz = multiplicar(raiz, 0x02);
    }
    std::vector<std::uint8_t> resto(grau, 0);
    for (const std::uint8_t b : dados) {
        const std::uint8_t fator = b ^ resto.front();
        resto.erase(resto.begin());
        resto.push_back(0);
        for (int i = 0; i < grau; ++i) resto[i] ^= multiplicar(divisor[i], fator);
    }
    return resto;
}

// Two row-major grids: colour, and whether a module is reserved. fixar reserves what it paints;
// dado changes only the colour. Neither checks bounds.
class Matriz {
public:
    explicit Matriz(int lado) : lado_(lado), escuro_(lado * lado, false), funcao_(lado * lado, false) {}
    int lado() const { return lado_; }
    bool escuro(int x, int y) const { return escuro_[y * lado_ + x]; }
    bool funcao(int x, int y) const { return funcao_[y * lado_ + x]; }
    void fixar(int x, int y, bool escuro) {
        escuro_[y * lado_ + x] = escuro;
        funcao_[y * lado_ + x] = true;
    }
    void dado(int x, int y, bool escuro) { escuro_[y * lado_ + x] = escuro; }

private:
    int lado_;
    std::vector<bool> escuro_;
    std::vector<bool> funcao_;
};

void desenhar_padroes(Matriz& m, int alinhamento) {
    const int n = m.lado();
    // The timing lines run the full side, so the finders come afterwards to overwrite their ends.
    for (int i = 0; i < n; ++i) {
        m.fixar(6, i, i % 2 == 0);
        m.fixar(i, 6, i % 2 == 0);
    }
    for (const auto [cx, cy] : {std::array<int, 2>{3, 3}, {n - 4, 3}, {3, n - 4}}) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = cx + dx;
                const int y = cy + dy;
                if (x < 0 || y < 0 || x >= n || y >= n) continue;
                const int d = std::max(std::abs(dx), std::abs(dy));
                // Rings by distance from the centre: 0, 1 and 3 dark, 2 light, and 4 the light
                // separator, part of which falls outside the matrix.
                m.fixar(x, y, d != 2 && d != 4);
            }
        }
    }
    if (alinhamento > 0) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                m.fixar(alinhamento + dx, alinhamento + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
            }
        }
    }
}

// Format information for level L and mask 0, both copies, and the dark module.
void desenhar_formato(Matriz& m) {
    const int dados = (1 << 3) | 0;  // level L is 01, mask 000
    int resto = dados;
    // Ten division steps leave the BCH remainder: 8 gives 0x3D6, so bits becomes 0x23D6 ^ 0x5412 =
    // 0x77C4.
    for (int i = 0; i < 10; ++i) resto = (resto << 1) ^ ((resto >> 9) * 0x537);
    const int bits = ((dados << 10) | resto) ^ 0x5412;
    const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    const int n = m.lado();
    for (int i = 0; i <= 5; ++i) m.fixar(8, i, bit(i));
    // Row 6, and column 6 further on, are stepped over because they belong to the timing lines.
    m.fixar(8, 7, bit(6));
    m.fixar(8, 8, bit(7));
    m.fixar(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) m.fixar(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) m.fixar(n - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) m.fixar(8, n - 15 + i, bit(i));
    m.fixar(8, n - 8, true);
}

// The codewords in the zigzag of two-module columns from the bottom right, mask 0 applied.
void desenhar_dados(Matriz& m, const std::vector<std::uint8_t>& palavras) {
    const int n = m.lado();
    std::size_t i = 0;
    for (int direita = n - 1; direita >= 1; direita -= 2) {
        // Column 6 is all timing, so the pair after 8 and 7 is 5 and 4.
        if (direita == 6) direita = 5;
        for (int vert = 0; vert < n; ++vert) {
            for (int j = 0; j < 2; ++j) {
                const int x = direita - j;
                // The side is 17 + 4 * version, so the first pair always runs upwards, and the
                // direction alternates from there, even across the skipped column.
                const bool subindo = ((direita + 1) & 2) == 0;
                const int y = subindo ? n - 1 - vert : vert;
                if (m.funcao(x, y)) continue;
                // Modules left over after the last codeword count as zero bits but are still
                // masked.
                bool escuro = false;
                if (i < palavras.size() * 8) {
                    escuro = ((palavras[i >> 3] >> (7 - (i & 7))) & 1) != 0;
                    ++i;
                }
                m.dado(x, y, escuro != ((x + y) % 2 == 0));
            }
        }
    }
}

void escrever_segmento(Bits& fluxo, const SegmentoQR& s) {
    switch (s.tipo) {
        case SegmentoQR::Tipo::eci:
            fluxo.escrever(0b0111, 4);
            if (s.numero < (1U << 7)) {
                fluxo.escrever(s.numero, 8);
            } else if (s.numero < (1U << 14)) {
                fluxo.escrever(0b10U << 14 | s.numero, 16);
            } else {
                fluxo.escrever(0b110U << 21 | s.numero, 24);
            }
            return;
        case SegmentoQR::Tipo::bytes:
            if (s.bytes.size() > 255) throw std::length_error("segmento de bytes grande demais");
            fluxo.escrever(0b0100, 4);
            fluxo.escrever(static_cast<std::uint32_t>(s.bytes.size()), 8);
            for (const char c : s.bytes) fluxo.escrever(static_cast<unsigned char>(c), 8);
            return;
        case SegmentoQR::Tipo::kanji:
            if (s.bytes.size() % 2 != 0 || s.bytes.size() / 2 > 255)
                throw std::invalid_argument("segmento kanji sem pares inteiros");
            fluxo.escrever(0b1000, 4);
            fluxo.escrever(static_cast<std::uint32_t>(s.bytes.size() / 2), 8);
            for (std::size_t i = 0; i < s.bytes.size(); i += 2) {
                const auto par = static_cast<std::uint32_t>(static_cast<unsigned char>(s.bytes[i]) << 8 |
                                                            static_cast<unsigned char>(s.bytes[i + 1]));
                std::uint32_t resto = 0;
                if (par >= 0x8140 && par <= 0x9FFC) {
                    resto = par - 0x8140;
                } else if (par >= 0xE040 && par <= 0xEBBF) {
                    resto = par - 0xC140;
                } else {
                    throw std::invalid_argument("par fora do modo kanji");
                }
                fluxo.escrever((resto >> 8) * 0xC0 + (resto & 0xFF), 13);
            }
            return;
        case SegmentoQR::Tipo::anexo:
            fluxo.escrever(0b0011, 4);
            fluxo.escrever(s.numero, 4);
            fluxo.escrever(s.total - 1, 4);
            fluxo.escrever(s.paridade, 8);
            return;
    }
}

} // namespace

cv::Mat imagem_qr_bytes(std::string_view bytes, std::optional<std::uint32_t> eci, int modulo) {
    std::vector<SegmentoQR> segmentos;
    if (eci) segmentos.push_back(segmento_eci(*eci));
    segmentos.push_back(segmento_bytes(bytes));
    return imagem_qr_segmentos(segmentos, modulo);
}

cv::Mat imagem_qr_segmentos(const std::vector<SegmentoQR>& segmentos, int modulo) {
    Bits fluxo;
    for (const SegmentoQR& s : segmentos) escrever_segmento(fluxo, s);

    const Versao* versao = nullptr;
    int numero = 0;
    for (const Versao& v : VERSOES) {
        ++numero;
        if (fluxo.tamanho() <= static_cast<std::size_t>(v.total - v.correcao) * 8) {
            versao = &v;
            break;
        }
    }
    if (versao == nullptr) throw std::length_error("payload grande demais para as versões 1 a 4");
    const std::size_t capacidade = static_cast<std::size_t>(versao->total - versao->correcao) * 8;
    fluxo.escrever(0, static_cast<int>(std::min<std::size_t>(4, capacidade - fluxo.tamanho())));
    fluxo.escrever(0, static_cast<int>((8 - fluxo.tamanho() % 8) % 8));
    for (std::uint32_t enchimento = 0xEC; fluxo.tamanho() < capacidade; enchimento ^= 0xEC ^ 0x11) {
        fluxo.escrever(enchimento, 8);
    }
    std::vector<std::uint8_t> palavras = fluxo.bytes();
    const std::vector<std::uint8_t> correcao = reed_solomon(palavras, versao->correcao);
    palavras.insert(palavras.end(), correcao.begin(), correcao.end());

    Matriz m(17 + 4 * numero);
    desenhar_padroes(m, versao->alinhamento);
    desenhar_formato(m);
    desenhar_dados(m, palavras);

    const int borda = 4;
    const int lado = (m.lado() + 2 * borda) * modulo;
    cv::Mat img(lado, lado, CV_8UC3, cv::Scalar::all(255));
    for (int y = 0; y < m.lado(); ++y) {
        for (int x = 0; x < m.lado(); ++x) {
            if (!m.escuro(x, y)) continue;
            cv::rectangle(img, cv::Rect((x + borda) * modulo, (y + borda) * modulo, modulo, modulo),
                          cv::Scalar::all(0), cv::FILLED);
        }
    }
    return img;
}

} // namespace extrator::teste
