# The clang build's warning set (scripts/clang-build.sh, preset clang): on
# top of -Wall -Wextra, what MSVC's /W4 reports, so that this Linux build
# finds what a Windows build would. Every warning is an error here.
#
# Already in -Wall -Wextra: unused parameters (C4100), unused or set but
# unused locals (C4101, C4189), unused local functions (C4505), signed and
# unsigned compared (C4018, C4389), an assignment used as a condition
# (C4706, -Wparentheses), an enumerator missing from a switch (C4062,
# -Wswitch), a local used uninitialized on every or on some path (C4700,
# -Wuninitialized, -Wsometimes-uninitialized).
add_compile_options(
  # Narrowing conversions: size_t or a pointer-sized value to int or DWORD
  # (C4267, C4244: -Wshorten-64-to-32), int to WORD or char (C4244),
  # floating to integer and double to float (C4244, C4305). clang's group
  # also holds -Wsign-conversion (C4245), where a negative count would turn
  # into a huge size.
  -Wconversion
  # A declaration that hides a local, a parameter, a member or a global
  # (C4456, C4457, C4458, C4459).
  -Wshadow-all
  # Code that can never run (C4702), also behind a condition that is
  # constant (C4127, where it matters: a branch that is dead).
  -Wunreachable-code
  # A comparison that the types decide, such as unsigned >= 0 (C4127).
  -Wtype-limits
  # A local that may be used uninitialized (C4701, C4703), where the
  # analysis cannot prove either way.
  -Wconditional-uninitialized
  -Werror)
# Driver and linker warnings fail the build too.
add_link_options(-Werror -Wl,--fatal-warnings)
