# Links with LLVM's lld where the compiler can use it: the build links about a
# hundred test programs, each with the whole product and its debug
# information, and lld does that in about half the time GNU ld takes.
# scripts/deps.sh installs it; without it, or with -DONDECK_LLD=OFF, the
# compiler's default linker links.
option(ONDECK_LLD "Link with lld when it is there" ON)
if(ONDECK_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ONDECK_HAVE_LLD)
  if(ONDECK_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld is not there: linking with the default linker")
  endif()
endif()
