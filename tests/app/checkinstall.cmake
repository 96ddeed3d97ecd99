# Installs the build into a scratch prefix and checks that every installed file is where Linux
# desktops and udev look for it. Run as: cmake -DBUILD=<dir> -DPREFIX=<dir> -P checkinstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    bin/limiterconfig
    lib/udev/rules.d/70-limiter.rules
    share/applications/limiterconfig.desktop
    share/icons/hicolor/64x64/apps/limiterconfig.png)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/limiterconfig.desktop" entry)
foreach(line "Exec=limiterconfig" "Icon=limiterconfig" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/lib/udev/rules.d/70-limiter.rules" rule)
string(FIND "${rule}" "TAG+=\"uaccess\"" at)
if(at LESS 0)
  message(FATAL_ERROR "udev rule lacks its uaccess tag")
endif()
