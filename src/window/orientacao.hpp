#pragma once
#include <optional>
#include <string>

namespace extrator::janela {

// What the person sees of a failed run besides its message. A failure the program recognises
// (a missing file, a password, a file that is not a PDF or is damaged, too little memory) gets
// the next step to take, and its call stack stays in the log file only: it says nothing to the
// person. An unexpected failure gets none (nullopt): its call stack, shown, helps a bug report.
std::optional<std::string> orientacao_para(const std::string& mensagem, const std::string& caminho_pdf);

} // namespace extrator::janela
