/*
 * Wraps the VBE BIOS so that each int 31h and int 10h request is logged before the script decides
 * between failing it and passing it to the base class. Injected failures return early, so the base
 * state stays untouched, yet they still count in the log.
 */
#include "platform/sim_bios.h"

SimulatedBios::SimulatedBios(VbeBiosConfig config, SimScript s)
    : VbeBios(std::move(config)), script(s) {}

int SimulatedBios::count(char via, uint16_t ax) const {
    int n = 0;
    for (const SimCall &c : calls) n += c.via == via && c.ax == ax;
    return n;
}

void SimulatedBios::int31(CPU_REGS &r, DPMI_REGS *call) {
    calls.push_back({'D', lo16(r.eax), r.ebx, r.ecx, r.edx});
    const uint16_t fn = lo16(r.eax);
    // The counter moves on function 0100h alone and is 1 at the first allocation, so a script
    // value of 0 matches none.
    if (fn == 0x0100 && ++dos_allocs_ == script.dos_alloc_fails_at) {
        set_lo16(r.eax, 0x0008);
        r.carry = true;
        return;
    }
    if (fn == 0x0800 && script.map_fails) {
        set_lo16(r.eax, 0x8021);
        r.carry = true;
        return;
    }
    if (fn == 0x0300 && call) {
        const uint16_t ax = uint16_t(call->eax);
        SimFailure f = SimFailure::none;
        if (ax == 0x4F00) f = script.controller_info;
        if (ax == 0x4F01 && ++mode_infos_ == script.mode_info_fails_at) f = script.mode_info;
        if (f == SimFailure::carry) {
            // This return bypasses real_int10, which logs the R entries, so the entry is made
            // here.
            calls.push_back({'R', ax, call->ebx, call->ecx, call->edx});
            r.carry = true;
            set_lo16(r.eax, 0x8001);
            return;
        }
        if (f == SimFailure::not_4f) {
            calls.push_back({'R', ax, call->ebx, call->ecx, call->edx});
            set_lo16(call->eax, 0x0000);
            r.carry = false;
            return;
        }
    }
    VbeBios::int31(r, call);
}

void SimulatedBios::real_int10(DPMI_REGS &r) {
    calls.push_back({'R', uint16_t(r.eax), r.ebx, r.ecx, r.edx});
    VbeBios::real_int10(r);
}

void SimulatedBios::int10(CPU_REGS &r) {
    calls.push_back({'P', lo16(r.eax), r.ebx, r.ecx, r.edx});
    if (lo16(r.eax) == 0x0003) ++text_mode_switches;
    if (lo16(r.eax) == 0x4F02 && script.set_mode_fails) {
        // AL 4Fh with AH 01h; the mode and frame memory stay as they were.
        set_lo16(r.eax, 0x014F);
        return;
    }
    VbeBios::int10(r);
}
