:top
ct_proc_slice 10
ct_cor 128.5
if_ok top
goto end
set_sgm_alter_stack 1
:end
quit
