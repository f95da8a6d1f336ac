/* The accessibility's code, after the program's other code and on a boundary of the pages the
   kernel maps around a fault, so that the start-up maps none of it. Added to the linker's default
   script. */
SECTIONS
{
  .text_vexmor_accessibility ALIGN(0x10000) : { *(.text_vexmor_accessibility) }
}
INSERT AFTER .text;
