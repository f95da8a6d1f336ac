# What a user does with the window and its box, seen on screen.
