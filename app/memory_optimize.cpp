/*
 * Asks the C library to hand unused heap memory back to the system.
 */
#include "app/memory_optimize.hpp"

#include <malloc.h>

#include <exception>

#include "platform/core/log.hpp"

namespace tavo {

void MemoryOptimize::CleanMomory() {
    try {
        // The argument 0 asks for no extra free space to be kept at the top of the heap.
        malloc_trim(0);
    } catch (const std::exception& failure) {
        log(std::string("Failed To Clean Memory === ") + failure.what());
    }
}

}  // namespace tavo
