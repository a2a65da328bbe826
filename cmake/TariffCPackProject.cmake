# Read by cpack for each package (CPACK_PROJECT_CONFIG_FILE). The shlibs
# file is made for every package, as CPack has no per-package switch: the
# Python and PostgreSQL modules, loaded by path and so with no soname, would
# each draw a developer warning that they are left out of it, as they must be.
set(CMAKE_SUPPRESS_DEVELOPER_WARNINGS ON CACHE INTERNAL "")
