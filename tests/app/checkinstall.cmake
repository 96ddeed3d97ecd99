# Installs the build into a scratch prefix and checks that every installed file is where Linux
# desktops and udev look for it. Run as: cmake -DBUILD=<dir> -DPREFIX=<dir> -P checkinstall.cmake
# Each run installs into a folder of its own under PREFIX and removes it afterwards, so that
# runs at the same time on one build tree leave each other's install alone.
string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef tag)
string(TIMESTAMP now "%s%f")
set(root "${PREFIX}/run-${now}-${tag}")
if(EXISTS "${root}")
  message(FATAL_ERROR "scratch folder already there: ${root}")
endif()

function(fail text)
  file(REMOVE_RECURSE "${root}")
  message(FATAL_ERROR "${text}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${root}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  fail("cmake --install failed: ${result}")
endif()
foreach(path
    bin/limiterconfig
    lib/udev/rules.d/70-limiter.rules
    share/applications/limiterconfig.desktop
    share/icons/hicolor/64x64/apps/limiterconfig.png)
  if(NOT EXISTS "${root}/${path}")
    fail("not installed: ${path}")
  endif()
endforeach()
file(READ "${root}/share/applications/limiterconfig.desktop" entry)
foreach(line "Exec=limiterconfig" "Icon=limiterconfig" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    fail("desktop entry lacks ${line}")
  endif()
endforeach()
file(READ "${root}/lib/udev/rules.d/70-limiter.rules" rule)
string(FIND "${rule}" "TAG+=\"uaccess\"" at)
if(at LESS 0)
  fail("udev rule lacks its uaccess tag")
endif()
file(REMOVE_RECURSE "${root}")
