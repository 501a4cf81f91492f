#pragma once
#include <string>

namespace extrator::cli {

inline constexpr const char* MSG_ENTRADA_E_TERMINAL =
    "A entrada padrão é um terminal, não um PDF. Envie o arquivo por um redirecionamento ou um "
    "pipe, por exemplo: extrator-qrcode-pdf-cli - < boleto.pdf";
inline constexpr const char* MSG_ENTRADA_ILEGIVEL = "Não foi possível ler a entrada padrão.";
inline constexpr const char* MSG_ENTRADA_SEM_COPIA =
    "Não foi possível guardar a entrada padrão num arquivo temporário. Verifique o espaço livre "
    "na pasta temporária.";

// The PDF of standard input, read whole into a temporary file, as the scan reads a file by its
// path; the file is removed when this ends. Throws ErroLegivel when standard input is a
// terminal (no one is going to type a PDF) or cannot be read or kept.
class CopiaDaEntradaPadrao {
public:
    CopiaDaEntradaPadrao();
    ~CopiaDaEntradaPadrao();
    CopiaDaEntradaPadrao(const CopiaDaEntradaPadrao&) = delete;
    CopiaDaEntradaPadrao& operator=(const CopiaDaEntradaPadrao&) = delete;
    const std::string& caminho() const { return caminho_; }  // UTF-8

    // Any thread, for a process about to end at once: removes a copy still there, and no
    // copy is made after it.
    static void apagar_a_que_existir();

private:
    void apagar();
    std::string caminho_;
};

} // namespace extrator::cli
