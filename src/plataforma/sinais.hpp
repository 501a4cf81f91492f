#pragma once

// Ctrl-C and a request to end, for a program that ends its work itself so that what it wrote
// stays whole.
namespace extrator::plataforma {

// From now on Ctrl-C and a request to end (SIGINT and SIGTERM; in a Windows console Ctrl-C and
// Ctrl-Break) only leave a note that sinal_de_interrupcao reads.
void instalar_sinais_de_interrupcao();

// 0 until one came; then the number of the first (SIGINT or SIGTERM).
int sinal_de_interrupcao() noexcept;

// A file-size limit (SIGXFSZ, from `ulimit -f`) no longer ends the process: the write that
// passes it fails, and the program says so. Nothing where there is no such limit.
void ignorar_limite_de_tamanho();

namespace detalhe {
// For the handlers: the first signal is kept, later ones ignored. Async-signal-safe.
void anotar_sinal(int sinal) noexcept;
} // namespace detalhe

} // namespace extrator::plataforma
