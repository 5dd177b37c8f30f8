# Fixture games for input translation and steering: they log the events they receive and move
# the hero at its fixed image offset while a direction is held.
set(INPUT_GAME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/input/game.c)
set(INPUT_HERO_LINK -Wl,--section-start=.heropos=0x3d30bc)
add_guest_library(input_game ARM ${INPUT_GAME_SOURCE} LDFLAGS ${INPUT_HERO_LINK})
add_test_apk(input_game LIBRARY input_game DATA)
add_guest_library(input_no_hero_prop ARM ${INPUT_GAME_SOURCE} CFLAGS -DINPUT_NO_HERO_PROP LDFLAGS ${INPUT_HERO_LINK})
add_guest_library(input_no_hero_words ARM ${INPUT_GAME_SOURCE} CFLAGS -DINPUT_NO_HERO_WORDS)
add_guest_library(input_title_menu ARM ${INPUT_GAME_SOURCE} CFLAGS -DINPUT_TITLE_MENU LDFLAGS ${INPUT_HERO_LINK})
add_test_apk(input_title_menu LIBRARY input_title_menu DATA)
