#pragma once
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <typeinfo>

// What the program needs of the operating system, kept in one place: plataforma_posix.cpp and
// plataforma_windows.cpp implement it, and nothing else in the program asks which it runs on.
namespace extrator::plataforma {

// The text-file line break: CR LF on Windows, LF elsewhere.
std::string com_quebras_de_linha(std::string_view texto);

// Appends the bytes to the file, creating it when missing, in a single write so that a process
// ended meanwhile leaves them whole or absent. False on any failure.
bool anexar(const std::filesystem::path& arquivo, std::string_view bytes);

// Ends the process at once with status 0, after flushing the standard streams, without running
// static destructors or the toolkit's clean-up, which a worker still running may be using.
[[noreturn]] void encerrar_processo_agora();

// The call stack, one frame per line, of the throw of the failure, on whichever thread it was
// thrown: the record travels with the thrown object. Empty when nothing is known of it.
std::string pilha_do_lancamento(const std::exception_ptr& falha);

// Whether pilha_do_lancamento sees the throw site (true) or only the handler (false).
bool pilha_vista_no_lancamento();

// The type of the exception being handled, also when it is no std::exception; null when unknown.
const std::type_info* tipo_da_excecao_atual();

// Whether the stream is a terminal (a console on Windows) rather than a pipe or a file.
bool e_terminal(std::FILE* fluxo);

// The CPUs the process may run on: those of its affinity mask (taskset, start /affinity),
// fewer when a control group's quota pays for fewer; at least 1.
int nucleos_disponiveis();

// Makes the console show the program's UTF-8 output as such (Windows' console code page);
// nothing elsewhere.
void preparar_console();

} // namespace extrator::plataforma
