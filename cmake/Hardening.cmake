# Debian's hardening flags for the product and everything built with it: the stack protector on
# every function with a local array or a local whose address is taken, the checked variants of
# the C library's copying and formatting calls, position-independent code loaded at a random
# place, and the relocations done at start-up and their table made read-only before the program
# runs (full RELRO with BIND_NOW). A statically linked program becomes a static PIE
# (tenreals_program in Warnings.cmake links it with -static-pie).
#
# On by the release and programs presets; Linux and the other ELF systems only (the Windows
# builds keep what the mingw-w64 linker gives: a relocatable image with ASLR and DEP flags).
option(TENREALS_HARDEN "Build with the stack protector, _FORTIFY_SOURCE, PIE and full RELRO" OFF)

if(TENREALS_HARDEN AND NOT WIN32)
  # _FORTIFY_SOURCE needs optimization; every preset that sets the option builds optimized.
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fPIE)
  add_link_options(-Wl,-z,relro,-z,now)
  # A program that is not linked statically (the tests' own) is linked as a PIE by the compiler's
  # default; tenreals_program links a static one with -static-pie.
  # With link-time optimization the code is generated at the link: the flags that shape it go to
  # the link as well.
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    add_link_options(-fstack-protector-strong -fPIE)
  endif()
endif()
