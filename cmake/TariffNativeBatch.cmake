# tariff_native_batch(VAR): tariff-batch built for this machine, beside a
# cross build (WebAssembly, Windows) whose tests compare with it: a build
# of its own, with the host's compiler. VAR gets its path.
include(ExternalProject)
function(tariff_native_batch var)
  set(dir ${PROJECT_BINARY_DIR}/native)
  set(exe ${dir}/batch/tariff-batch)
  if(NOT TARGET tariff_native_batch)
    ExternalProject_Add(tariff_native_batch
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${dir}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target tariff-batch
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${exe}
      INSTALL_COMMAND "")
  endif()
  set(${var} ${exe} PARENT_SCOPE)
endfunction()
