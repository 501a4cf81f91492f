#pragma once
// The pool's idle workers as helpers of the OpenCV calls a task makes.
#include <memory>

#include "motor/paralelo/agenda.hpp"

namespace extrator {

// For as long as it lives, the OpenCV calls of the calling thread (a pool task running on
// `trabalhador`) offer the parts of their work that can be shared (the Gaussian means of the
// QR detector's threshold, its search of horizontal lines) to the pool, whose idle workers take
// them one at a time. A part's result does not depend on who computes it, so the answers stay
// the same; with an OpenCV that cannot share its work this does nothing.
class AjudantesOpenCV {
public:
    AjudantesOpenCV(Agenda& agenda, int trabalhador);
    ~AjudantesOpenCV();
    AjudantesOpenCV(const AjudantesOpenCV&) = delete;
    AjudantesOpenCV& operator=(const AjudantesOpenCV&) = delete;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace extrator
