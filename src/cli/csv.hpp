#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "busca/relatorio.hpp"

namespace extrator::cli {

// CSV for a Brazilian spreadsheet: ";" between fields (the comma is the decimal mark there),
// CR LF after each row, a field quoted as RFC 4180 says when it holds ";", a quote, CR or LF;
// the file begins with a UTF-8 byte-order mark, by which spreadsheets tell UTF-8.

// The byte-order mark and the row of column names.
std::string inicio_csv();

// The rows of one file's run: one per code, or one with the texts' columns empty when it found
// none, with the failure's message in the column "erro" when it failed. `para_terminal`
// escapes control characters in every field, as a terminal should show them.
std::string linhas_csv(const RelatorioDeArquivo& relatorio, bool para_terminal);

// One row of fields, quoted where needed, ending with CR LF.
std::string linha_csv(const std::vector<std::string>& campos);

} // namespace extrator::cli
