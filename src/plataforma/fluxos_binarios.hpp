#pragma once

// Standard streams that carry bytes as they are. Windows' C library turns LF into CR LF on the
// way out and stops reading at a Ctrl-Z unless a stream is switched to binary; elsewhere a
// stream always carries bytes as they are.
namespace extrator::plataforma {

// For a PDF read from standard input.
void entrada_padrao_binaria();

// For output that writes its own line breaks (CR LF in a CSV file).
void saida_padrao_binaria();

} // namespace extrator::plataforma
