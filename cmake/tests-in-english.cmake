# Read by ctest before it runs the tests: the environment every test starts
# with speaks English, on a machine set to any language.
set(ENV{VUZUZOD_LANGUAGE} en)
set(ENV{LC_ALL} C.UTF-8)
unset(ENV{LANGUAGE})
