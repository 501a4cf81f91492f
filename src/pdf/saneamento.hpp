#pragma once
// Objects that MuPDF 1.21 cannot read without harm, made harmless in the document in memory
// before anything of it parses them. Each is made into one MuPDF refuses with a syntax error,
// which its interpreter counts and passes over: the object is not drawn, and the rest of the
// page is.
#include <cstdint>
#include <unordered_set>

#include "pdf/mupdf.hpp"

namespace extrator::pdf {

// How deep the braces of a PostScript calculator function (FunctionType 4) may nest. MuPDF
// parses and runs each level by recursion, with no limit of its own, at some 80 to 100 bytes
// of stack a level (50,000 levels pass on a thread of 8 MiB and 100,000 do not; 5,000 pass on
// 512 KiB): a few kilobytes of Flate end any thread's stack, whatever its size. Real
// functions nest a handful of levels, one for each if or ifelse.
inline constexpr int PROFUNDIDADE_MAXIMA_CALCULADORA = 1000;

// The most samples a sampled function (FunctionType 0) may declare: MuPDF's own limit, which
// it checks after multiplying the sizes in an int, so that a larger claim can wrap to a number
// under it and be allocated.
inline constexpr std::uint64_t MAXIMO_AMOSTRAS_FUNCAO = std::uint64_t(100) << 20;

// The FunctionType a refused function gets: one MuPDF does not know.
inline constexpr int FUNCAO_RECUSADA = -1;

// The PatternType a refused pattern gets: one MuPDF does not know.
inline constexpr int PADRAO_RECUSADO = -1;

// Walks what `raiz` reaches, each indirect object once for all the calls that share
// `vistos`, never up a /Parent, and refuses the functions MuPDF cannot survive: calculator
// functions nested past PROFUNDIDADE_MAXIMA_CALCULADORA, sampled functions that declare more
// than MAXIMO_AMOSTRAS_FUNCAO samples, more bits a sample than MuPDF reads, or more samples
// than their stream holds (MuPDF allocates the samples before it finds the stream short), and
// the tiling patterns whose cell draws the pattern itself, however far down.
void sanear_objeto(fz_context* ctx, pdf_obj* raiz, std::unordered_set<int>& vistos);

// The same for what page `pagina` (its object) draws with: its resources, inherited or its
// own, its transparency group and its annotations' appearances. A /UserUnit that is not a
// positive number up to MAXIMO_UNIDADE_DO_USUARIO, or that makes the page smaller than a
// point, is taken away, so the page is drawn at the default unit.
void sanear_pagina(fz_context* ctx, pdf_obj* pagina, std::unordered_set<int>& vistos);

// The largest /UserUnit kept: the largest other readers accept (a page of 15 million inches).
inline constexpr double MAXIMO_UNIDADE_DO_USUARIO = 75000;

}  // namespace extrator::pdf
