# The program and its libraries are stripped where they are built, their symbols kept beside them
# in FILE.debug, which the stripped file names (its debug link) so that a debugger finds them.
# Every install kind copies the stripped files (the build tree that `make run` starts, `make
# install`, `make bundle`, the package): the program is about 3 MB instead of about 160, which
# a compositor that reads the client's executable (KWin) answers much sooner, and the symbols
# stay in the build tree.
function(vesk_split_debug target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --remove-section=.comment --remove-section=.note
            --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
