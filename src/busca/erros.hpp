#pragma once
// The failures the search reports to the person, each with a message in Portuguese that says
// what happened and what can be done. Where a library's own failure lies behind one, it is
// nested inside (std::throw_with_nested), so the diagnostic text can still name it.
#include <stdexcept>
#include <string>

namespace extrator {

inline constexpr const char* MSG_ARQUIVO_NAO_ENCONTRADO = "O arquivo PDF não foi encontrado.";
inline constexpr const char* MSG_ARQUIVO_ILEGIVEL =
    "Não foi possível ler o arquivo PDF. Verifique se ele ainda está na pasta e se você tem "
    "permissão para abri-lo.";
inline constexpr const char* MSG_NAO_E_ARQUIVO_COMUM =
    "O caminho escolhido não é um arquivo comum (é um canal, um soquete ou um dispositivo). Escolha um "
    "arquivo PDF.";
inline constexpr const char* MSG_NAO_E_PDF =
    "O arquivo escolhido não é um PDF. Escolha um arquivo PDF.";
inline constexpr const char* MSG_PDF_DANIFICADO =
    "O PDF está danificado e não pôde ser lido. Tente obter uma nova cópia do arquivo.";
// Logged after the opened line when MuPDF had to rebuild the file's structure to open it.
inline constexpr const char* MSG_PDF_REPARADO =
    "O PDF estava danificado e foi reparado ao ser aberto: parte do conteúdo pode estar faltando. Se "
    "possível, obtenha uma nova cópia do arquivo.";
// The closing message of a run that found no code in such a file.
inline constexpr const char* MSG_CONCLUSAO_PDF_DANIFICADO =
    "Processo concluído, mas nenhum QRCode foi identificado. O PDF estava danificado e parte do conteúdo "
    "pode estar faltando: tente obter uma nova cópia do arquivo.";
inline constexpr const char* MSG_SENHA = "O PDF está protegido por senha e não pode ser lido.";
inline constexpr const char* MSG_SEM_MEMORIA =
    "Memória insuficiente para processar este PDF. Feche outros programas e tente de novo.";

// "A página {k} do PDF está danificada e não pôde ser lida. ..."
std::string mensagem_pagina_danificada(int pagina);
// "Ocorreu uma falha inesperada ao processar a página {k} do PDF."
std::string mensagem_falha_na_pagina(int pagina);

// A failure with a message meant for the person; what() is that message.
class ErroLegivel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The chosen file is gone.
class ErroArquivoNaoEncontrado : public ErroLegivel {
public:
    ErroArquivoNaoEncontrado() : ErroLegivel(MSG_ARQUIVO_NAO_ENCONTRADO) {}
};

// A PDF that needs a password before its pages can be read.
class ErroSenha : public ErroLegivel {
public:
    ErroSenha() : ErroLegivel(MSG_SENHA) {}
};

// A picture too large for the memory the machine has.
class ErroMemoria : public ErroLegivel {
public:
    using ErroLegivel::ErroLegivel;
};

// Call inside a catch block. Rethrows the failure being handled as one the person can read:
// unchanged when it already is one; else, with the failure nested inside, the memory message
// when memory ran out, `se_mupdf` when MuPDF failed, `se_outra` for anything else.
[[noreturn]] void relancar_legivel(const std::string& se_mupdf, const std::string& se_outra);

} // namespace extrator
