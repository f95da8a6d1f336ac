# Faults, floods and memory: the program under load and after losing its server.
