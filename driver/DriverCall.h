#pragma once

/// The calling convention of the seven C functions of a driver library: stdcall on 32-bit
/// Windows, as the carrier's library uses; elsewhere the platform's C convention. The loader
/// and the simulator's exports both take it from here, so the two sides cannot disagree.
#if defined(_WIN32) && !defined(_WIN64)
#define TELK_DRIVER_CALL __stdcall
#else
#define TELK_DRIVER_CALL
#endif
