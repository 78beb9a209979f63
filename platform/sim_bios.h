// A scripted video BIOS for tests: a mode table, version, OEM string and
// signature of one's choosing, a failure injectable at each call, and a log
// of what was called. There is no screen; the frame memory is plain memory.
#pragma once

#include "platform/vbe_bios.h"

#include <vector>

// How an injected failure looks to the caller of a DPMI 0300h call.
enum class SimFailure {
    none,
    carry,  // the DPMI host sets the carry flag
    not_4f, // the BIOS returns with AL other than 4Fh (function not supported)
};

struct SimScript {
    // 1-based index of the DOS block allocation (DPMI 0100h) that fails; 0: none.
    int dos_alloc_fails_at = 0;
    SimFailure controller_info = SimFailure::none; // every 4F00h
    int mode_info_fails_at = 0;                    // 1-based index of the 4F01h call that fails
    SimFailure mode_info = SimFailure::carry;      // how that call fails
    bool set_mode_fails = false;                   // 4F02h returns AH = 01h
    bool map_fails = false;                        // DPMI 0800h sets carry
};

struct SimCall {
    char via;    // 'D' DPMI (int 31h), 'R' real mode through 0300h, 'P' int 10h from protected mode
    uint16_t ax; // function
    uint32_t ebx, ecx, edx;
};

class SimulatedBios : public VbeBios {
  public:
    SimulatedBios(VbeBiosConfig config, SimScript script = {});

    void int31(CPU_REGS &r, DPMI_REGS *call = nullptr) override;
    void int10(CPU_REGS &r) override;

    SimScript script;
    std::vector<SimCall> calls;
    int text_mode_switches = 0; // function 00h with AL = 03h
    int frames = 0;             // frame_done calls

    // How many logged calls match `via` and `ax`.
    int count(char via, uint16_t ax) const;

    void frame_done() override { ++frames; }

  protected:
    void real_int10(DPMI_REGS &r) override;

  private:
    int dos_allocs_ = 0;
    int mode_infos_ = 0;
};
