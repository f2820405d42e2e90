// One entry of a seam table: a pointer of the exported function's own type, so the entry
// cannot drift from the name the layer above implements, starting at the idle answer (the
// return type's zero, nothing done) until that layer fills it as the program starts.
#ifndef VDZ_MACHINE_CORE_SEAM_ENTRY_H
#define VDZ_MACHINE_CORE_SEAM_ENTRY_H

#ifdef __cplusplus

namespace psx {
template <typename Fn>
struct SeamIdle;
template <typename R, typename... Args>
struct SeamIdle<R (*)(Args...)> {
    static R answer(Args...) { return R(); }
};
template <typename Fn>
inline constexpr Fn seam_idle = SeamIdle<Fn>::answer;
} // namespace psx

// An entry named as the exported C function it stands for.
#define PSX_SEAM(name) decltype(&::name) name = ::psx::seam_idle<decltype(&::name)>
// An entry for a function with a qualified C++ name.
#define PSX_SEAM_AS(member, function) decltype(&function) member = ::psx::seam_idle<decltype(&function)>
#endif

#endif
