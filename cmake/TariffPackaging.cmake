# The packages of a top-level build, by CPack: for Windows a zip, else
# Debian packages, one per install component; and the tests of each.
if(WIN32)
  # A zip for Windows users: bin/ (the programs, the DLL), include/, lib/
  # (the import libraries for MinGW and Microsoft's linker, the static
  # library, the CMake and pkg-config files), the licence and a README.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
  install(FILES packaging/windows/README.txt DESTINATION . COMPONENT programs)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME tariff)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  if(BUILD_TESTING AND BUILD_SHARED_LIBS)
    tariff_native_batch(native_batch)
    add_test(NAME Packaging.WindowsZip COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/windows_zip.sh
      ${PROJECT_BINARY_DIR} ${TARIFF_CROSS_TRIPLET} ${native_batch} ${PROJECT_SOURCE_DIR}/lib/tariff.map
      "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_tests_properties(Packaging.WindowsZip PROPERTIES LABELS "packaging;windows" TIMEOUT 900)
  endif()
else()
  # Debian packages from the install components, named as Debian names
  # them: the programs, the shared library, and what building against it
  # needs.
  set(packages programs tariff development libtariff-dev)
  if(BUILD_SHARED_LIBS)
    list(APPEND packages runtime libtariff1)
  endif()
  if(TARIFF_PYTHON)
    list(APPEND packages python python3-tariff)
  endif()
  if(TARIFF_POSTGRESQL)
    list(APPEND packages postgresql postgresql-${TARIFF_PG_MAJOR}-tariff)
  endif()
  if(TARIFF_JAVA)
    list(APPEND packages java libtariff-java)
  endif()
  set(CPACK_COMPONENTS_ALL)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGE_NAME tariff)
  set(CPACK_PACKAGE_CONTACT "${TARIFF_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "The programs: tariff prices one job, tariff-batch a stream of jobs.")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "The shared library: the charges of tariff through a small C interface.")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/TariffCPackProject.cmake)
  # ldconfig by dpkg's trigger, as Debian asks, instead of CPack's calls
  # from postinst and postrm, which scripts of our own replace (control
  # files go by their plain names).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA)
  foreach(file triggers postinst postrm)
    configure_file(packaging/debian/libtariff1.${file} packaging/debian/${file} COPYONLY)
    list(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/debian/${file})
  endforeach()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files: the header, the static library, the CMake and
pkg-config files and the manual page of the C interface.")
  if(BUILD_SHARED_LIBS)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtariff1 (= ${PROJECT_VERSION})")
  endif()
  if(TARIFF_PYTHON)
    # The extension is built for one Python version, and needs NumPy.
    string(REGEX REPLACE "^3\\.([0-9]+)$" "\\1" minor "${TARIFF_PYTHON_VERSION}")
    math(EXPR next_minor "${minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python package: tariff.price, price_array and format_array for
NumPy and pandas, and tariff.dask for pricing across a Dask cluster.")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${TARIFF_PYTHON_VERSION}), python3 (<< 3.${next_minor}), python3-numpy, libc6")
    # tariff.pandas and tariff.dask import them only when called.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
  endif()
  if(TARIFF_POSTGRESQL)
    set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_SECTION database)
    set(CPACK_DEBIAN_POSTGRESQL_DESCRIPTION "The PostgreSQL ${TARIFF_PG_MAJOR} extension: CREATE EXTENSION tariff gives
tariff_charge(w, d), tariff_text(w, d) and tariff_format(charge).")
    set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_DEPENDS "postgresql-${TARIFF_PG_MAJOR}, libc6")
  endif()
  if(TARIFF_JAVA)
    # Bytecode, the same on every architecture; as Debian's Java libraries,
    # it leaves the choice of a runtime to the program that uses it.
    set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
    set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
    set(CPACK_DEBIAN_JAVA_DESCRIPTION "The Java library: org.tariff.Tariff prices jobs and writes their texts in pure
Java 17, no native code; the jar in /usr/share/java and its POM in /usr/share/maven-repo.")
    set(CPACK_DEBIAN_JAVA_PACKAGE_SUGGESTS "default-jre-headless (>= 2:1.17) | java17-runtime-headless")
  endif()
  # The release programs are static, which lintian is told; dynamic ones
  # get their dependencies.
  if(TARIFF_STATIC)
    install(FILES packaging/debian/tariff.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME tariff COMPONENT programs)
  else()
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  endif()
  # Every package's /usr/share/doc holds what Debian policy asks for: the
  # copyright, NEWS as changelog.gz, and the README with the page of the
  # interface it holds, under docs/ as the README links to it.
  find_program(GZIP gzip REQUIRED)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMAND ${GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/NEWS > ${changelog}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/NEWS
    COMMENT "Compressing NEWS for the packages' changelog.gz")
  add_custom_target(tariff_changelog ALL DEPENDS ${changelog})
  set(programs_docs programs.md reconciling.md)
  set(development_docs c-library.md)
  set(python_docs python.md)
  set(postgresql_docs postgresql.md)
  set(java_docs java.md)
  while(packages)
    list(POP_FRONT packages component package)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
    set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
    install(FILES LICENSE DESTINATION ${doc} RENAME copyright COMPONENT ${component})
    install(FILES ${changelog} README.md DESTINATION ${doc} COMPONENT ${component})
    list(TRANSFORM ${component}_docs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/docs/ OUTPUT_VARIABLE pages)
    if(pages)
      install(FILES ${pages} DESTINATION ${doc}/docs COMPONENT ${component})
    endif()
  endwhile()
  include(CPack)
  # The packages of a build for /usr (the package preset), each checked.
  if(BUILD_TESTING AND CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND BUILD_SHARED_LIBS AND TARIFF_PYTHON
     AND TARIFF_POSTGRESQL AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME Packaging.DebianPackages COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/debian.sh ${PROJECT_BINARY_DIR})
    set_tests_properties(Packaging.DebianPackages PROPERTIES LABELS packaging TIMEOUT 600)
    add_test(NAME Packaging.Lintian COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/lintian.sh ${PROJECT_BINARY_DIR})
    set_tests_properties(Packaging.Lintian PROPERTIES LABELS packaging TIMEOUT 600 SKIP_RETURN_CODE 77)
    # Every example of the README and docs/, against those packages.
    add_test(NAME Docs.EveryExampleAsWritten COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/run.sh ${PROJECT_BINARY_DIR})
    set_tests_properties(Docs.EveryExampleAsWritten PROPERTIES LABELS docs TIMEOUT 900 SKIP_RETURN_CODE 77)
  endif()
  # The Java package of any build with the jar: its layout, and a program
  # built against the jar through each of its paths.
  if(BUILD_TESTING AND TARIFF_JAVA AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME Packaging.JavaPackage COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/java.sh ${PROJECT_BINARY_DIR}
      ${CMAKE_INSTALL_PREFIX})
    set_tests_properties(Packaging.JavaPackage PROPERTIES LABELS "packaging;java" TIMEOUT 300)
  endif()
endif()
