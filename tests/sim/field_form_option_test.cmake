# Configures the project with a misspelt CORVALA_FIELD_FORM, which must stop
# the configuration with a message that names every allowed form; a build
# of another form than meant would otherwise pass its tests unnoticed.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -DCXX=... -P field_form_option_test.cmake
# The allowed forms, as the developers' guide lists them.
set(FORMS auto portable vec128 avx2 avx512)
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH}"
                        -DCMAKE_CXX_COMPILER=${CXX} -DBUILD_TESTING=OFF
                        -DCORVALA_FIELD_FORM=avx-512
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${SCRATCH}")
if(status EQUAL 0)
    message(FATAL_ERROR "CORVALA_FIELD_FORM=avx-512 was accepted:\n${out}")
endif()
foreach(form ${FORMS})
    if(NOT out MATCHES "CORVALA_FIELD_FORM[^\n]*'avx-512'.*[^a-z0-9]${form}([^a-z0-9]|$)")
        message(FATAL_ERROR "refusing CORVALA_FIELD_FORM=avx-512, the configuration did not "
                            "name it and the allowed form '${form}':\n${out}")
    endif()
endforeach()
message(STATUS "CORVALA_FIELD_FORM=avx-512 refused, the allowed forms named")
